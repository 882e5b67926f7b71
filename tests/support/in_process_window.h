// A GoogleTest fixture with the program's own main window opened in the test process, on the
// process's private Xvfb, so that tests can call into the window and feed it events. The window
// is opened once per suite: the caches are keyed by the display connection.
#pragma once

#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include <X11/Xlib.h>

#include "app/main_window.h"
#include "app/window_handles.h"
#include "frame/common_options.h"
#include "frame/look_settings.h"
#include "frame/themes.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_probe.h"

struct InProcessWindow : testing::Test {
  static inline Atom wm_delete_window = 0;

  static void SetUpTestSuite() {
    CommonOptions options;  // no theme, default size
    ASSERT_EQ(open_main_window(options, wm_delete_window), 0);
    ASSERT_TRUE(wait_until([] { return window_viewable(display, main_window); }));
  }

  static void TearDownTestSuite() {
    if (display) close_main_window();
  }
};

// The window in the look of `theme` (null: none), set up as the common options set it up, for a
// suite of its own; close_window_in_look goes back to no theme.
inline void open_window_in_look(const Theme* theme, Atom& wm_delete_window) {
  active_theme = theme;
  rounded_style = RoundedStyle{};
  apply_rounded_style(theme);
  CommonOptions options;
  ASSERT_EQ(open_main_window(options, wm_delete_window), 0);
  ASSERT_TRUE(wait_until([] { return window_viewable(display, main_window); }));
}

inline void close_window_in_look() {
  if (display) close_main_window();
  active_theme = nullptr;
  rounded_style = RoundedStyle{};
}
