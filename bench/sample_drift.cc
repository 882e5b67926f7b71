// How late each sample is against the grid start + j x interval: the recorder's clock (ppoll
// to absolute deadlines) against the relative sleep it replaced (ppoll for the interval after
// each sample, whose timer slack and the time of the read itself add up from sample to sample).
// Every sample reads this process's stat and statm, as a recording would.
//
//   sample_drift [--interval SEC] [--samples N]
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "recorder/process_sample.h"
#include "recorder/sample_clock.h"

namespace {

double now_seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Lateness of each read against the grid, in seconds.
std::vector<double> with_clock(double interval, int samples, ProcessSampleReader& reader) {
  std::vector<double> late;
  SampleClock clock;
  clock.begin(interval);
  for (int j = 0; j < samples; ++j) {
    late.push_back(clock.elapsed() - j * interval);
    ProcessSample sample;
    reader.read(sample);
    if (j + 1 < samples) {
      clock.wait(-1, -1);
      clock.advance();
    }
  }
  return late;
}

std::vector<double> with_relative_sleep(double interval, int samples, ProcessSampleReader& reader) {
  std::vector<double> late;
  const double start = now_seconds();
  timespec pause{static_cast<time_t>(interval),
                 static_cast<long>((interval - static_cast<double>(static_cast<time_t>(interval))) * 1e9)};
  for (int j = 0; j < samples; ++j) {
    late.push_back(now_seconds() - start - j * interval);
    ProcessSample sample;
    reader.read(sample);
    if (j + 1 < samples) ppoll(nullptr, 0, &pause, nullptr);
  }
  return late;
}

void report(const char* name, const std::vector<double>& late) {
  // Least-squares slope of the lateness over the sample number: the drift per sample.
  const double n = static_cast<double>(late.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0, worst = 0;
  for (size_t j = 0; j < late.size(); ++j) {
    sx += j;
    sy += late[j];
    sxx += static_cast<double>(j) * j;
    sxy += j * late[j];
    if (late[j] > worst) worst = late[j];
  }
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  std::printf("%-22s drift %8.2f us/sample   last %9.1f us late   worst %9.1f us\n", name,
              slope * 1e6, late.back() * 1e6, worst * 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  double interval = 0.1;
  int samples = 50;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--interval") == 0) interval = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--samples") == 0) samples = std::atoi(argv[i + 1]);
  }
  ProcessSampleReader reader;
  if (!reader.open(getpid())) return 1;
  std::printf("interval %.3f s, %d samples\n", interval, samples);
  report("absolute grid", with_clock(interval, samples, reader));
  report("relative ppoll sleep", with_relative_sleep(interval, samples, reader));
  return 0;
}
