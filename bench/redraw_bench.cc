// The full redraw of the main window against answering an Expose from the retained picture, on
// a private Xvfb. Every iteration ends with XSync, so the figures include the server's work, and
// drops the NoExpose events the copies leave in the queue.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#include "frame/common_options.h"
#include "render/look_settings.h"
#include "render/redraw_window.h"
#include "render/window_snapshot.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_probe.h"
#include "tests/support/xvfb_server.h"
#include "widgets/main_window.h"
#include "widgets/window_handles.h"

namespace {

// Starts from the state after the first Expose: in the dirty and retained modes the redraw
// then keeps the picture up to date.
void prepare(RenderMode mode) {
  render_mode() = mode;
  restore_exposed(display, main_window, 0, 0, 0, 0);
  redraw_window();
  XSync(display, True);
}

void BM_RedrawWindow(benchmark::State& state) {
  prepare(static_cast<RenderMode>(state.range(0)));
  for (auto _ : state) {
    redraw_window();
    XSync(display, True);
  }
}
BENCHMARK(BM_RedrawWindow)
    ->ArgName("mode")
    ->Arg(int(RenderMode::Immediate))
    ->Arg(int(RenderMode::Retained))
    ->Unit(benchmark::kMicrosecond);

void BM_RestoreExposed(benchmark::State& state) {
  const RenderMode mode = static_cast<RenderMode>(state.range(0));
  prepare(mode);
  const int side = static_cast<int>(state.range(1));  // 0: the whole window
  for (auto _ : state) {
    bool restored = restore_exposed(display, main_window, 100, 100, side, side);
    benchmark::DoNotOptimize(restored);
    XSync(display, True);
  }
}
BENCHMARK(BM_RestoreExposed)
    ->ArgNames({"mode", "side"})
    ->Args({int(RenderMode::Retained), 0})
    ->Args({int(RenderMode::Dirty), 0})
    ->Args({int(RenderMode::Dirty), 100})
    ->Unit(benchmark::kMicrosecond);

// What every figure above contains anyway: the closing XSync, and the window-attributes query
// that restore_exposed and the snapshot make (two requests, each a round trip).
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
  XvfbServer server;
  std::string error;
  if (!server.start(error)) {
    std::fprintf(stderr, "redraw_bench: %s\n", error.c_str());
    return 1;
  }
  setenv("DISPLAY", server.display_name.c_str(), 1);
  CommonOptions options;
  Atom wm_delete_window = 0;
  if (open_main_window(options, wm_delete_window) != 0) return 1;
  if (!wait_until([] { return window_viewable(display, main_window); })) {
    std::fputs("redraw_bench: the window never became viewable\n", stderr);
    return 1;
  }

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  close_main_window();
  return 0;
}
