#!/usr/bin/python3
"""Samples one process's CPU times and resident memory with psutil, COUNT times, INTERVAL
seconds apart, the way a Python user would write this recorder: one line per sample, printed
at the end. Usage: psutil_loop.py PID INTERVAL COUNT"""
import sys
import time

import psutil

pid, interval, count = int(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
process = psutil.Process(pid)
lines = []
previous = None
for i in range(count):
    try:
        with process.oneshot():
            times = process.cpu_times()
            rss = process.memory_info().rss
    except psutil.NoSuchProcess:
        break
    total = times.user + times.system
    cpu = 0.0 if previous is None else (total - previous) * 100 / interval
    previous = total
    lines.append(f"sample {i + 1}: cpu {cpu:.1f}% rss {rss / 1048576:.1f} MB")
    if i + 1 < count:
        time.sleep(interval)
print("\n".join(lines))
