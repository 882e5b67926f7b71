/*
 * Prepares what a window benchmark needs before timing starts, in a fixed order: benchmark flags,
 * common options, X server, window, viewable state. A failed step returns an exit code at once,
 * and close_main_window is reached only after the benchmarks have run.
 */
#include "bench/window_bench_main.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/main_window.h"
#include "app/window_handles.h"
#include "frame/common_options.h"
#include "frame/themes.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_probe.h"
#include "tests/support/xvfb_server.h"

int run_window_benchmarks(int argc, char** argv, const char* name, Atom& wm_delete_window) {
  // Google Benchmark takes its own flags out of argv first; otherwise parse_common_options would
  // reject a --benchmark_ flag as an unknown option.
  benchmark::Initialize(&argc, argv);
  // Only the common options; no app options and no log.
  const AppInfo bench_app = {name, "1.0.0", "", {}, {}};
  switch (parse_common_options(argc, argv, bench_app, common_options)) {
    case 1:
      return 0;
    case 2:
      return 2;
  }
  benchmark::AddCustomContext("theme", active_theme ? active_theme->theme_id : "none");

  XvfbServer server;
  std::string error;
  if (!server.start(error)) {
    std::fprintf(stderr, "%s: %s\n", name, error.c_str());
    return 1;
  }
  setenv("DISPLAY", server.display_name.c_str(), 1);
  if (open_main_window(common_options, wm_delete_window) != 0) return 1;
  if (!wait_until([] { return window_viewable(display, main_window); })) {
    std::fprintf(stderr, "%s: the window never became viewable\n", name);
    return 1;
  }

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  close_main_window();
  return 0;
}
