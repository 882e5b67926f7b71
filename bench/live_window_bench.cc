// What a sample of a recording costs the window, at the 100th, the 10,000th and the 100,000th
// sample: the panel's update (the status line, the report view's newest lines, the summary
// line, the chart's new point) and the full redraw that follows, on a private Xvfb, each
// iteration ending in XSync so that the server's work counts. Beside it the floor: the same
// redraw of a window whose panel did not change. A cost that grew with the recording's length
// would show as the later rows standing above the first.
//
// BM_RecordInWindow records a sleeping process through the window's own recording, 100,000
// samples at 1 ms by default, and states the time a sample took from first to last: at or near
// the interval while the window keeps up.
//
// The common options come after Google Benchmark's own: `live_window_bench --theme nord`.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <string>

#include "app/main_window.h"
#include "app/redraw_window.h"
#include "app/report_chart.h"
#include "app/window_handles.h"
#include "app/window_recording.h"
#include "bench/window_bench_main.h"
#include "recorder/recording.h"
#include "recorder/report.h"
#include "run/recording_settings.h"

namespace {

// A recording that runs until its process ends, 1 ms a sample, as the recorder holds it while it
// runs: its time axis then spans what was taken, so the chart draws its curves across its whole
// width at every length. The curves keep a level, or with `noisy` jump about it from sample to
// sample, which past two samples a pixel column draws as a band.
struct GrowingRecording {
  Recording recording;
  std::string text;  // the sample lines so far
  bool noisy;

  explicit GrowingRecording(bool noisy) : noisy(noisy) { recording.interval = 0.001; }

  void add() {
    Recording& r = recording;
    const double i = static_cast<double>(r.point_count);
    r.elapsed_s.push_back(0.001 * i);
    const double jump = noisy ? std::sin(i * 0.37) : 0;
    r.cpu.push_back(r.point_count == 0 ? 0.0 : 50 + 5 * jump);
    r.rss_kb.push_back(40000 + static_cast<long>(400 * jump));
    r.rss_mb.push_back(static_cast<double>(r.rss_kb.back()) / 1024);
    r.cpu_span_s.push_back(r.point_count == 0 ? 0.0 : 0.001);
    r.processes.push_back(1);
    ++r.point_count;
    ++r.sample_count;
    r.last_sample_s = r.elapsed_s.back();
    append_sample_line(text, r.sample_count, r.cpu.back(), r.rss_mb.back());
  }
};

// The window after `samples` samples of a recording that grows by one an iteration, for this
// many iterations.
constexpr int live_iterations = 1000;

void BM_LiveSample(benchmark::State& state) {
  const int samples = static_cast<int>(state.range(0));
  GrowingRecording growing(state.range(1) != 0);
  LiveReport live;
  clear_recording_chart();
  while (growing.recording.point_count < samples - 1) {
    growing.add();
    show_live_sample(live, "record", growing.recording, growing.text);
  }
  redraw_window();
  XSync(display, True);
  for (auto _ : state) {
    growing.add();
    show_live_sample(live, "record", growing.recording, growing.text);
    redraw_window();
    XSync(display, True);
  }
  state.counters["sample"] = static_cast<double>(growing.recording.point_count);
}
BENCHMARK(BM_LiveSample)
    ->ArgNames({"samples", "noisy"})
    ->ArgsProduct({{100, 10000, 100000}, {0, 1}})
    ->Iterations(live_iterations)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// The floor: the same window redrawn with nothing new in it.
void BM_RedrawUnchanged(benchmark::State& state) {
  for (auto _ : state) {
    redraw_window();
    XSync(display, True);
  }
}
BENCHMARK(BM_RedrawUnchanged)
    ->Iterations(live_iterations)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// A real recording through the window, of a child that sleeps: the seconds it took per sample.
void BM_RecordInWindow(benchmark::State& state) {
  const long samples = static_cast<long>(state.range(0));
  const pid_t sleeper = fork();
  if (sleeper == 0) {
    pause();
    _exit(0);
  }
  RecordingSettings settings;
  settings.pid = sleeper;
  settings.interval = 0.001;
  settings.count = static_cast<int>(samples);
  settings.count_text = std::to_string(samples);
  settings.count_given = true;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const WindowRecording run = record_in_window(settings, "record");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["samples"] = run.sample_count;
    state.counters["ms_per_sample"] = run.sample_count > 0 ? 1000 * seconds / run.sample_count : 0;
  }
  kill(sleeper, SIGKILL);
  waitpid(sleeper, nullptr, 0);
}
BENCHMARK(BM_RecordInWindow)
    ->ArgName("samples")
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  Atom wm_delete_window = 0;
  return run_window_benchmarks(argc, argv, "live_window_bench", wm_delete_window);
}
