// The main of a benchmark of the program's own window: the common options (--theme and the
// rest) from the command line, a private Xvfb, the main window opened in this process and
// viewable, then the benchmarks registered with Google Benchmark.
#pragma once

#include <X11/Xlib.h>

// Returns the process's exit code; `wm_delete_window` gets the window's close atom.
int run_window_benchmarks(int argc, char** argv, const char* name, Atom& wm_delete_window);
