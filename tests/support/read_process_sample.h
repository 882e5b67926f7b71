// A process's sample read the plain way, for tests and benchmarks to set the recorder's reader
// against: both files opened, read and closed again each time, the resident figure taken from
// the "VmRSS:" line of /proc/PID/status rather than from statm.
#pragma once

#include "recorder/process_sample.h"

// Reads both files of the process. False when either cannot be opened or the stat file cannot
// be read or parsed: the process is gone (or /proc is unreadable). The stat file is read whole,
// since the command name in it may hold a newline.
bool read_process_sample(int pid, ProcessSample& sample);
