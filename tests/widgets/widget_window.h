// For widget tests: a 760x560 window of the test's own on the process's private Xvfb, set up as
// the main window's handles would be, with the program's "default" style (no theme) in the
// registry. Widgets constructed afterwards draw into it. The window and the style are made once
// per process, so repeated runs of a suite find them as the first run left them.
#pragma once

#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include <X11/Xlib.h>

#include <cstdlib>

#include "frame/look_settings.h"
#include "render/style_registry.h"
#include "tests/support/test_display.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_probe.h"
#include "widgets/toolkit_window.h"

constexpr const char* widget_font = "-misc-fixed-medium-r-normal--13-*";

// The "default" style's colours without a theme, and the widgets' own built-in ones.
constexpr uint32_t white = 0xFFFFFF;
constexpr uint32_t fill_colour = 0xE1E1E1;     // (225, 225, 225)
constexpr uint32_t pressed_colour = 0x787878;  // (120, 120, 120)
constexpr uint32_t border_colour = 0x3C3C3C;   // (60, 60, 60)
constexpr uint32_t text_colour = 0x141414;     // (20, 20, 20), also the caret
constexpr uint32_t focus_colour = 0x3C78C8;    // (60, 120, 200)
constexpr uint32_t selection_colour = 0xB4CDF5;
// The built-in hint (150, 150, 150) has only 2.96:1 on the white face: the entry draws the grey
// between the text and the face that keeps more than 3:1 with the face and is furthest from the
// text (4.35:1 with the face, 4.23:1 with the text).
constexpr uint32_t placeholder_colour = 0x797979;
constexpr uint32_t insensitive_colour = 0x8C8C8C;

// Sets up the handles and the registry on first use; true when the server and the font are
// there.
inline bool open_widget_window() {
  static const bool ready = [] {
    display = test_display();
    if (display == nullptr) return false;
    install_counting_x_error_handler();
    const int screen = DefaultScreen(display);
    main_window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 760, 560, 0,
                                      BlackPixel(display, screen), WhitePixel(display, screen));
    XMapWindow(display, main_window);
    if (!wait_until([] { return window_viewable(display, main_window); })) return false;
    default_gc = DefaultGC(display, screen);
    style_registry.display = display;
    style_registry.window = main_window;
    style_registry.screen = screen;
    style_registry.gc = default_gc;
    style_registry.add_style("default", {225, 225, 225}, {120, 120, 120}, {60, 60, 60},
                             {20, 20, 20}, 6, 1, widget_font);
    return style_registry.styles.size() == 1 && style_registry.styles[0].font != nullptr;
  }();
  return ready;
}

// The rounded look switched on (as any theme does) for one scope, restored afterwards.
struct RoundedLook {
  RoundedStyle saved = rounded_style;
  RoundedLook() {
    rounded_style.enabled = true;
    unsetenv("QUILLKIT_ROUNDED");
  }
  ~RoundedLook() { rounded_style = saved; }
  RoundedLook(const RoundedLook&) = delete;
  RoundedLook& operator=(const RoundedLook&) = delete;
};

struct WidgetWindow : testing::Test {
  static void SetUpTestSuite() { ASSERT_TRUE(open_widget_window()); }
  void SetUp() override {
    ASSERT_TRUE(open_widget_window());
    XClearWindow(display, main_window);
  }

  static Capture capture() {
    XSync(display, False);
    return capture_window(display, main_window);
  }
  static const XFontStruct* font() { return style_registry.styles[0].font; }
};
