// One sample of a live process (both /proc reads and their parsing), opening the two files for
// every sample or keeping them open, each against the bare cost of the same system calls, to
// show what the parsing adds and what keeping the files open saves.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "recorder/process_sample.h"
#include "tests/support/read_process_sample.h"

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

static void BM_ProcessSampleReader(benchmark::State& state) {
  ProcessSampleReader reader;
  if (!reader.open(getpid())) state.SkipWithError("cannot open this process's files");
  ProcessSample sample;
  for (auto _ : state) {
    bool ok = reader.read(sample);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(sample);
  }
}
BENCHMARK(BM_ProcessSampleReader);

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

// The least any sampler can do with files it opens each time: open, one read, close.
static void BM_OpenReadCloseOnly(benchmark::State& state) {
  char stat_path[64];
  char status_path[64];
  std::snprintf(stat_path, sizeof stat_path, "/proc/%d/stat", getpid());
  std::snprintf(status_path, sizeof status_path, "/proc/%d/status", getpid());
  char text[4096];
  for (auto _ : state) {
    for (const char* path : {stat_path, status_path}) {
      int fd = open(path, O_RDONLY | O_CLOEXEC);
      benchmark::DoNotOptimize(read(fd, text, sizeof text));
      close(fd);
    }
  }
}
BENCHMARK(BM_OpenReadCloseOnly);

// The least any sampler can do with files kept open: one pread of each.
static void BM_PreadOnly(benchmark::State& state) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", getpid());
  int stat_fd = open(path, O_RDONLY | O_CLOEXEC);
  std::snprintf(path, sizeof path, "/proc/%d/status", getpid());
  int status_fd = open(path, O_RDONLY | O_CLOEXEC);
  char text[4096];
  for (auto _ : state) {
    benchmark::DoNotOptimize(pread(stat_fd, text, sizeof text, 0));
    benchmark::DoNotOptimize(pread(status_fd, text, sizeof text, 0));
  }
  close(stat_fd);
  close(status_fd);
}
BENCHMARK(BM_PreadOnly);

BENCHMARK_MAIN();
