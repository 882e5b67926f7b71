// What the live progress line adds to a sample, to set beside BM_ProcessSample: the update
// that the rate limit turns away (the usual case with short intervals), a full rewrite on a
// pseudo-terminal, and the formatting alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <vector>

#include "recorder/progress_line.h"

static const std::vector<double> cpu_series(32, 50.0);

static ProgressFigures figures(int sample) {
  return {sample, 300, 45.0, 120.3, 288, cpu_series.data(), static_cast<int>(cpu_series.size())};
}

static void BM_FormatProgressLine(benchmark::State& state) {
  int sample = 0;
  for (auto _ : state) {
    std::string line = format_progress_line(figures(++sample % 300 + 1), 119, true);
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_FormatProgressLine);

// A pty whose output is thrown away after each rewrite, so it never fills.
struct BenchPty {
  int master = -1;
  int slave = -1;
  BenchPty() {
    winsize size = {24, 120, 0, 0};
    if (openpty(&master, &slave, nullptr, nullptr, &size) == 0)
      fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  ~BenchPty() {
    close(master);
    close(slave);
  }
  void drain() const {
    char buffer[4096];
    while (read(master, buffer, sizeof buffer) > 0) {
    }
  }
};

static void BM_ProgressLineUpdateWithinRateLimit(benchmark::State& state) {
  BenchPty pty;
  ProgressLine progress;
  progress.begin(pty.slave, false);
  progress.update(figures(1));
  int sample = 1;
  for (auto _ : state) {
    // Kept from drawing, so every update meets the rate limit.
    progress.last_draw = INT64_MAX / 2;
    progress.update(figures(++sample % 300 + 1));
  }
  progress.clear();
  pty.drain();
}
BENCHMARK(BM_ProgressLineUpdateWithinRateLimit);

static void BM_ProgressLineRewrite(benchmark::State& state) {
  BenchPty pty;
  ProgressLine progress;
  progress.begin(pty.slave, false);
  int sample = 0;
  for (auto _ : state) {
    progress.ever_drawn = false;  // every update draws
    progress.update(figures(++sample % 300 + 1));
    if (sample % 16 == 0) pty.drain();  // well before the pty's buffer fills
  }
  progress.clear();
}
BENCHMARK(BM_ProgressLineRewrite);

BENCHMARK_MAIN();
