// One sample of a live process (both /proc reads and their parsing) against the bare cost of
// opening, reading and closing the same two files, to show what the parsing adds.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>

#include "recorder/process_sample.h"

static void BM_ProcessSample(benchmark::State& state) {
  const int pid = getpid();
  ProcessSample sample;
  for (auto _ : state) {
    bool ok = read_process_sample(pid, sample);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(sample);
  }
}
BENCHMARK(BM_ProcessSample);

static void BM_ReadBothFilesOnly(benchmark::State& state) {
  char stat_path[64];
  char status_path[64];
  std::snprintf(stat_path, sizeof stat_path, "/proc/%d/stat", getpid());
  std::snprintf(status_path, sizeof status_path, "/proc/%d/status", getpid());
  char line[2048];
  char status_line[512];
  for (auto _ : state) {
    if (FILE* file = std::fopen(stat_path, "re")) {
      benchmark::DoNotOptimize(std::fgets(line, sizeof line, file));
      std::fclose(file);
    }
    if (FILE* file = std::fopen(status_path, "re")) {
      while (std::fgets(status_line, sizeof status_line, file) != nullptr)
        benchmark::DoNotOptimize(status_line[0]);
      std::fclose(file);
    }
  }
}
BENCHMARK(BM_ReadBothFilesOnly);

BENCHMARK_MAIN();
