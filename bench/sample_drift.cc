// How late each sample is read against its moment on the grid start + j x interval: the
// recorder's clock (a poll to the absolute deadline, its time-out cut short by the kernel's
// slack) beside a bare clock_nanosleep(TIMER_ABSTIME) loop, the floor, and beside a plain ppoll
// to the same deadline (the recorder's clock before the cut: a poll's wake may come up to 0.1 %
// of its time-out late). The three run at once, each in its own thread on the same grid, so that
// a noisy moment of the machine falls on all of them; each reads this process's stat and statm
// per sample, as a recording does. Lateness p50 and p99 in microseconds, the median of the
// recorder's lateness less the floor's, sample by sample, and the recorder's waits per sample
// (its system calls beside the reads).
//
//   sample_drift [--interval SEC] [--samples N]
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "recorder/process_sample.h"
#include "recorder/sample_clock.h"

namespace {

timespec monotonic_now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}

double seconds_since(const timespec& start) {
  const timespec now = monotonic_now();
  return static_cast<double>(now.tv_sec - start.tv_sec) +
         static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

timespec grid_point(const timespec& start, double offset) {
  timespec at = start;
  const auto whole = static_cast<time_t>(offset);
  at.tv_sec += whole;
  at.tv_nsec += static_cast<long>((offset - static_cast<double>(whole)) * 1e9);
  while (at.tv_nsec >= 1000000000L) {
    at.tv_nsec -= 1000000000L;
    ++at.tv_sec;
  }
  return at;
}

struct Loop {
  std::vector<double> late;  // seconds, per sample from the second on
  long waits = 0;
};

// Each loop begins on the grid of `start`; the first sample is at start itself.
void with_recorder_clock(const timespec& start, double interval, int samples, Loop& loop) {
  ProcessSampleReader reader;
  reader.open(getpid());
  SampleClock clock;
  clock.begin(interval);
  // The clock's own start is a moment after `start`: lateness is against its own grid.
  for (int j = 1; j < samples; ++j) {
    clock.wait(-1, -1);
    loop.late.push_back(clock.elapsed() - j * interval);
    ProcessSample sample;
    reader.read(sample);
    clock.advance();
  }
  loop.waits = clock.polls;
  (void)start;
}

void with_nanosleep(const timespec& start, double interval, int samples, Loop& loop) {
  ProcessSampleReader reader;
  reader.open(getpid());
  for (int j = 1; j < samples; ++j) {
    const timespec due = grid_point(start, j * interval);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) != 0) {
    }
    loop.late.push_back(seconds_since(start) - j * interval);
    ProcessSample sample;
    reader.read(sample);
    ++loop.waits;
  }
}

void with_plain_ppoll(const timespec& start, double interval, int samples, Loop& loop) {
  ProcessSampleReader reader;
  reader.open(getpid());
  for (int j = 1; j < samples; ++j) {
    const timespec due = grid_point(start, j * interval);
    for (;;) {
      const timespec now = monotonic_now();
      timespec left{due.tv_sec - now.tv_sec, due.tv_nsec - now.tv_nsec};
      if (left.tv_nsec < 0) {
        left.tv_nsec += 1000000000L;
        --left.tv_sec;
      }
      if (left.tv_sec < 0) break;
      ++loop.waits;
      if (ppoll(nullptr, 0, &left, nullptr) == 0) break;
    }
    loop.late.push_back(seconds_since(start) - j * interval);
    ProcessSample sample;
    reader.read(sample);
  }
}

double percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t at = static_cast<size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[at];
}

void report(const char* name, const Loop& loop) {
  std::printf("| %-32s | %9.1f | %9.1f | %5.2f |\n", name, percentile(loop.late, 0.5) * 1e6,
              percentile(loop.late, 0.99) * 1e6,
              static_cast<double>(loop.waits) / static_cast<double>(loop.late.size()));
}

}  // namespace

int main(int argc, char** argv) {
  double interval = 0.1;
  int samples = 50;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--interval") == 0) interval = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--samples") == 0) samples = std::atoi(argv[i + 1]);
  }
  if (!(interval > 0) || samples < 2) return 2;
  Loop clock, sleep, poll;
  const timespec start = monotonic_now();
  std::thread a([&] { with_recorder_clock(start, interval, samples, clock); });
  std::thread b([&] { with_nanosleep(start, interval, samples, sleep); });
  std::thread c([&] { with_plain_ppoll(start, interval, samples, poll); });
  a.join();
  b.join();
  c.join();
  std::vector<double> over_floor;
  for (size_t j = 0; j < std::min(clock.late.size(), sleep.late.size()); ++j)
    over_floor.push_back(clock.late[j] - sleep.late[j]);
  std::printf("interval %.3f s, %d samples; lateness in us\n", interval, samples);
  std::printf("| %-32s | %9s | %9s | %5s |\n", "loop", "p50", "p99", "waits");
  std::printf("|---|---:|---:|---:|\n");
  report("recorder's clock", clock);
  report("clock_nanosleep(TIMER_ABSTIME)", sleep);
  report("plain ppoll to the deadline", poll);
  std::printf("recorder less clock_nanosleep, median of the pairs: %.1f us\n",
              percentile(over_floor, 0.5) * 1e6);
  return 0;
}
