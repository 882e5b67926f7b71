/*
 * Draws captions into an off-screen pixmap and checks where their pixels land. The fixture gives
 * each test a fresh white pixmap and a style with a loaded font and black text. A test calls
 * draw_centred_text, then ink() reads the pixmap back and reduces its black pixels to a bounding
 * box. The tests compare that box with limits worked out from the font's own metrics, so no
 * reference picture is needed.
 */
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include "render/draw_centred_text.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

#include "render/font_cache.h"
#include "render/text_width.h"
#include "tests/support/test_display.h"
#include "tests/support/xvfb_environment.h"

namespace {

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// The bounding box of the pixels of one colour.
struct Ink {
  // Starts inverted so that the first black pixel sets all four sides. right and bottom are
  // exclusive, so a single pixel at (3, 4) gives 3, 4, 4, 5.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool empty() const { return right < 0; }
};

struct CentredText : testing::Test {
  Display* display = nullptr;
  Pixmap pixmap = 0;
  GC gc = nullptr;
  Style style;
  static constexpr int width = 200, height = 60;

  void SetUp() override {
    display = test_display();
    ASSERT_NE(display, nullptr);
    const int screen = DefaultScreen(display);
    pixmap = XCreatePixmap(display, DefaultRootWindow(display), width, height,
                           static_cast<unsigned>(DefaultDepth(display, screen)));
    gc = XCreateGC(display, pixmap, 0, nullptr);
    XSetForeground(display, gc, 0xFFFFFF);
    XFillRectangle(display, pixmap, gc, 0, 0, width, height);
    style.font = load_font_cached(display, "-misc-fixed-medium-r-normal--13-*");
    ASSERT_NE(style.font, nullptr);
    // Must stay black, since ink() counts only pixels whose low 24 bits are zero.
    style.text_pixel = 0x000000;
  }
  void TearDown() override {
    XFreeGC(display, gc);
    XFreePixmap(display, pixmap);
  }

  Ink ink() {
    XImage* image = XGetImage(display, pixmap, 0, 0, width, height, AllPlanes, ZPixmap);
    Ink box;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if ((XGetPixel(image, x, y) & 0xFFFFFF) == 0) {
          box.left = std::min(box.left, x);
          box.top = std::min(box.top, y);
          box.right = std::max(box.right, x + 1);
          box.bottom = std::max(box.bottom, y + 1);
        }
    XDestroyImage(image);
    return box;
  }
};

TEST_F(CentredText, CaptionCentredOnBaseline) {
  // A 150 x 34 button at (20, 10): "Record" starts at 20 + (150 - w) / 2, on the baseline
  // 10 + floor((34 + ascent - descent) / 2).
  draw_centred_text(display, pixmap, gc, style, 20, 10, 170, 44, "Record");
  const int w = text_width(style.font, "Record");
  // With ascent 11 and descent 2, for instance, this is 10 + 43 / 2 = 31.
  const int baseline = 10 + (34 + style.font->ascent - style.font->descent) / 2;
  Ink box = ink();
  ASSERT_FALSE(box.empty());
  // Bounds rather than equalities, because a glyph's ink may be narrower than its advance width.
  EXPECT_GE(box.left, 20 + (150 - w) / 2);
  EXPECT_LE(box.right, 20 + (150 - w) / 2 + w);
  EXPECT_GE(box.top, baseline - style.font->ascent);
  EXPECT_LE(box.bottom, baseline + style.font->descent);
  EXPECT_GE(box.bottom, baseline - 1);  // letters sit on the baseline
}

TEST_F(CentredText, TooLongCaptionIsElidedInsideTheMargins) {
  draw_centred_text(display, pixmap, gc, style, 10, 10, 60, 40, "Show example data");
  Ink box = ink();
  ASSERT_FALSE(box.empty());
  // The box spans 10 to 60, so a margin of 2 on each side leaves 12 to 58.
  EXPECT_GE(box.left, 12);
  EXPECT_LE(box.right, 58);
}

TEST_F(CentredText, NothingWithoutFontTextOrRoom) {
  Style no_font = style;
  no_font.font = nullptr;
  draw_centred_text(display, pixmap, gc, no_font, 0, 0, 150, 34, "Record");
  draw_centred_text(display, pixmap, gc, style, 0, 0, 150, 34, "");
  draw_centred_text(display, pixmap, gc, style, 0, 0, 4, 34,
                    "Record");  // no width inside the margins
  // One check covers all three calls, as ink from any of them would remain.
  EXPECT_TRUE(ink().empty());
}

}  // namespace
