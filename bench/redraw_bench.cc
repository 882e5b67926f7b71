// The full redraw of the main window against answering an Expose from the retained picture, on
// a private Xvfb. Every iteration ends with XSync, so the figures include the server's work, and
// drops whatever events it left in the queue. The "requests" counter is the X
// requests one iteration sends (the closing XSync's one included).
//
// A themed redraw takes what lies under each soft box from the program's record of its own
// drawing and makes no round trip; run with and without --theme to compare the two (the themed
// one was 10 times the plain one while every box read the window back).
//
// The common options come after Google Benchmark's own: `redraw_bench --theme nord` measures the
// themed window, with its palette and the rounded look set before the window opens, as sparkrec
// itself does.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <string>

#include "app/main_window.h"
#include "app/redraw_window.h"
#include "app/window_handles.h"
#include "bench/window_bench_main.h"
#include "frame/look_settings.h"
#include "render/window_snapshot.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_probe.h"
#include "widgets/entry.h"

namespace {

// Starts from the state after the first Expose: in the dirty and retained modes the redraw
// then keeps the picture up to date.
void prepare(RenderMode mode) {
  render_mode() = mode;
  restore_exposed(display, main_window, 0, 0, 0, 0);
  redraw_window();
  XSync(display, True);
}

// Requests sent per iteration, from Xlib's request counter.
struct RequestCount {
  unsigned long first = NextRequest(display);
  void report(benchmark::State& state) const {
    state.counters["requests"] = benchmark::Counter(
        static_cast<double>(NextRequest(display) - first), benchmark::Counter::kAvgIterations);
  }
};

void BM_RedrawWindow(benchmark::State& state) {
  prepare(static_cast<RenderMode>(state.range(0)));
  const RequestCount requests;
  for (auto _ : state) {
    redraw_window();
    XSync(display, True);
  }
  requests.report(state);
}
BENCHMARK(BM_RedrawWindow)
    ->ArgName("mode")
    ->Arg(int(RenderMode::Immediate))
    ->Arg(int(RenderMode::Retained))
    ->Unit(benchmark::kMicrosecond);

// The redraw after a keystroke: the PID entry's text changes every time. The boxes are drawn
// before the text, so every box still finds the pixels under it as they were.
void BM_RedrawAfterKeystroke(benchmark::State& state) {
  prepare(RenderMode::Immediate);
  const std::string before = pid_entry->text;
  const RequestCount requests;
  int typed = 0;
  for (auto _ : state) {
    pid_entry->set_text(std::to_string(10000 + typed++ % 1000));
    redraw_window();
    XSync(display, True);
  }
  requests.report(state);
  pid_entry->set_text(before);
}
BENCHMARK(BM_RedrawAfterKeystroke)->Unit(benchmark::kMicrosecond);

// One Expose of a side x side rectangle at (100, 100), handled as the event loop does: from the
// picture when the mode keeps one, else by a full redraw (always so in the immediate mode).
void BM_Expose(benchmark::State& state) {
  const RenderMode mode = static_cast<RenderMode>(state.range(0));
  prepare(mode);
  const int side = static_cast<int>(state.range(1));  // 0: the whole window
  for (auto _ : state) {
    if (!restore_exposed(display, main_window, 100, 100, side, side)) redraw_window();
    XSync(display, True);
  }
}
BENCHMARK(BM_Expose)
    ->ArgNames({"mode", "side"})
    ->Args({int(RenderMode::Immediate), 0})
    ->Args({int(RenderMode::Retained), 0})
    ->Args({int(RenderMode::Dirty), 0})
    ->Args({int(RenderMode::Dirty), 100})
    ->Unit(benchmark::kMicrosecond);

// What every figure above contains anyway, the closing XSync, and the window-attributes query
// (two requests, each a round trip) that the snapshot and restore_exposed made before they took
// the window's size and map state from its events.
void BM_RoundTrip(benchmark::State& state) {
  const bool with_attributes = state.range(0) != 0;
  for (auto _ : state) {
    if (with_attributes) {
      XWindowAttributes attributes;
      benchmark::DoNotOptimize(XGetWindowAttributes(display, main_window, &attributes));
    }
    XSync(display, True);
  }
}
BENCHMARK(BM_RoundTrip)->ArgName("attributes")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  Atom wm_delete_window = 0;
  return run_window_benchmarks(argc, argv, "redraw_bench", wm_delete_window);
}
