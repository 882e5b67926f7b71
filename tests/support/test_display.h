// One connection to the test process's private Xvfb, opened on first use and kept for the whole
// process: the caches are keyed by the Display*, so tests share one.
#pragma once

#include <X11/Xlib.h>

inline Display* test_display() {
  static Display* display = XOpenDisplay(nullptr);
  return display;
}
