// On a 16-bit screen the soft boxes cannot be composited: every box is the plain shape, even
// under a theme.
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include "render/rounded_box.h"

#include <X11/Xlib.h>

#include <cstdlib>

#include "frame/common_options.h"
#include "frame/look_settings.h"
#include "frame/themes.h"
#include "render/colour_cache.h"
#include "render/default_screen.h"
#include "render/font_cache.h"
#include "render/paint_soft_box.h"
#include "tests/support/test_display.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_probe.h"
#include "tests/support/xvfb_environment.h"

namespace {

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment(16));

TEST(RoundedBoxOn16Bits, EveryBoxIsPlain) {
  Display* display = test_display();
  ASSERT_NE(display, nullptr);
  const int screen = DefaultScreen(display);
  ASSERT_EQ(DefaultDepth(display, screen), 16);
  unsetenv("QUILLKIT_ROUNDED");
  apply_rounded_style(find_theme("nord"));
  ASSERT_TRUE(rounded_look_active());

  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 300, 200, 0, 0,
                                      BlackPixel(display, screen));
  XMapWindow(display, window);
  ASSERT_TRUE(wait_until([&] { return window_viewable(display, window); }));
  GC gc = XCreateGC(display, window, 0, nullptr);

  Style style;
  style.fill_rgb = {59, 66, 82};
  style.border_rgb = {236, 239, 244};
  style.fill_pixel = rgb_pixel(display, screen, style.fill_rgb);
  style.border_pixel = rgb_pixel(display, screen, style.border_rgb);
  style.has_rgb = true;
  style.radius = 6;
  style.border_width = 1;
  style.font = load_font_cached(display, "-misc-fixed-medium-r-normal--13-*");

  EXPECT_FALSE(soft_box_screen(display));
  EXPECT_FALSE(paint_soft_box(display, window, gc, 20, 20, 220, 52, 8, style.fill_rgb,
                              style.fill_rgb, style.border_rgb, 1.0, {}));

  fill_rounded_box(display, window, gc, style, 20, 20, 220, 52);
  EXPECT_FALSE(last_soft_fill.anti_aliased);
  outline_rounded_box(display, window, gc, style, 20, 20, 220, 52);
  draw_raised_box(display, window, gc, style, 20, 100, 170, 134);
  XSync(display, False);

  const Capture c = capture_window(display, window);
  ASSERT_EQ(c.width, 300);
  const uint32_t fill = static_cast<uint32_t>(style.fill_pixel);
  const uint32_t border = static_cast<uint32_t>(style.border_pixel);
  EXPECT_EQ(c.at(120, 36), fill);    // the face
  EXPECT_EQ(c.at(120, 20), border);  // its outline
  EXPECT_EQ(c.at(20, 20), 0u);       // its corner is cut off
  EXPECT_EQ(c.at(95, 117), fill);    // the button body
  EXPECT_EQ(c.at(95, 134), border);
  EXPECT_EQ(c.at(95, 140), 0u);  // with no shadow below it
  // Nothing but the two colours and the black background anywhere.
  EXPECT_EQ(
      c.count(fill, 0, 0, 300, 200) + c.count(border, 0, 0, 300, 200) + c.count(0, 0, 0, 300, 200),
      300 * 200);

  XFreeGC(display, gc);
  XDestroyWindow(display, window);
  rounded_style = RoundedStyle{};
}

}  // namespace
