// The noise of a CPU figure at short intervals, read from the process's CPU clock (what the
// recorder reads) and from stat's clock ticks (what samplers commonly read), side by side at the
// same moments: a process that uses half a processor in 3 ms bursts, and one that keeps a
// processor busy, each sampled every 0.05 s and every 0.01 s. Both readings see the same
// process, so the difference between their spreads is the reading's own noise.
//
//   cpu_noise [--samples N]
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "recorder/process_sample.h"

namespace {

double now_seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A child that runs `busy_ms` and sleeps `idle_ms`, over and over (idle 0: always busy).
pid_t start_load(double busy_ms, double idle_ms) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const timespec idle = {0, static_cast<long>(idle_ms * 1e6)};
  for (;;) {
    const double start = now_seconds();
    while (idle_ms > 0 ? now_seconds() - start < busy_ms / 1000 : true) {
    }
    nanosleep(&idle, nullptr);
  }
}

struct Spread {
  double mean = 0;
  double deviation = 0;
};

Spread spread_of(const std::vector<double>& figures) {
  Spread s;
  for (double f : figures) s.mean += f;
  s.mean /= static_cast<double>(figures.size());
  for (double f : figures) s.deviation += (f - s.mean) * (f - s.mean);
  s.deviation = std::sqrt(s.deviation / static_cast<double>(figures.size() - 1));
  return s;
}

void measure(const char* what, pid_t pid, double interval, int samples) {
  ProcessSampleReader clock_reader;
  ProcessSampleReader tick_reader;
  tick_reader.use_cpu_clock = false;
  if (!clock_reader.open(pid) || !tick_reader.open(pid)) {
    std::printf("%s: cannot read process %d\n", what, pid);
    return;
  }
  std::vector<double> by_clock, by_ticks;
  ProcessSample clock_before, ticks_before;
  clock_reader.read(clock_before);
  tick_reader.read(ticks_before);
  double before = now_seconds();
  for (int j = 0; j < samples; ++j) {
    const timespec pause = {0, static_cast<long>(interval * 1e9)};
    nanosleep(&pause, nullptr);
    ProcessSample by_clock_now, by_ticks_now;
    clock_reader.read(by_clock_now);
    tick_reader.read(by_ticks_now);
    const double now = now_seconds();
    const double passed = now - before;
    by_clock.push_back(static_cast<double>(by_clock_now.cpu_ns - clock_before.cpu_ns) / 1e7 /
                       passed);
    by_ticks.push_back(static_cast<double>(by_ticks_now.cpu_ns - ticks_before.cpu_ns) / 1e7 /
                       passed);
    clock_before = by_clock_now;
    ticks_before = by_ticks_now;
    before = now;
  }
  const Spread c = spread_of(by_clock), t = spread_of(by_ticks);
  std::printf("| %-28s | %6.3f s | %6.1f %% | %7.2f | %7.2f | %6.1fx |\n", what, interval, c.mean,
              c.deviation, t.deviation, t.deviation / (c.deviation > 0 ? c.deviation : 1e-9));
}

}  // namespace

int main(int argc, char** argv) {
  int samples = 200;
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::strcmp(argv[i], "--samples") == 0) samples = std::atoi(argv[i + 1]);
  const pid_t half = start_load(3, 3);
  const pid_t busy = start_load(1, 0);
  std::printf("%d samples each; standard deviation of the CPU figure in points\n\n", samples);
  std::printf("| %-28s | %8s | %8s | %7s | %7s | %7s |\n", "process", "interval", "mean", "clock",
              "ticks", "ratio");
  std::printf(
      "|------------------------------|---------:|---------:|--------:|--------:|--------:|\n");
  for (double interval : {0.05, 0.01}) {
    measure("half busy, 3 ms bursts", half, interval, samples);
    measure("busy", busy, interval, samples);
  }
  kill(half, SIGKILL);
  kill(busy, SIGKILL);
  waitpid(half, nullptr, 0);
  waitpid(busy, nullptr, 0);
  return 0;
}
