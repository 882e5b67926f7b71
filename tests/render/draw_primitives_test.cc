#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include "render/draw_primitives.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/test_display.h"
#include "tests/support/xvfb_environment.h"

namespace {

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// Lines and frames onto a white pixmap with a GC whose line width an outline left at 2.
struct Primitives : testing::Test {
  Display* display = nullptr;
  Pixmap pixmap = 0;
  GC gc = nullptr;
  static constexpr int size = 40;

  void SetUp() override {
    display = test_display();
    ASSERT_NE(display, nullptr);
    pixmap = XCreatePixmap(display, DefaultRootWindow(display), size, size,
                           static_cast<unsigned>(DefaultDepth(display, DefaultScreen(display))));
    gc = XCreateGC(display, pixmap, 0, nullptr);
    XSetForeground(display, gc, 0xFFFFFF);
    XFillRectangle(display, pixmap, gc, 0, 0, size, size);
    XGCValues wide{};
    wide.line_width = 2;
    XChangeGC(display, gc, GCLineWidth, &wide);
  }
  void TearDown() override {
    XFreeGC(display, gc);
    XFreePixmap(display, pixmap);
  }

  // The black pixels, as '#' rows.
  std::vector<std::string> picture() {
    XImage* image = XGetImage(display, pixmap, 0, 0, size, size, AllPlanes, ZPixmap);
    std::vector<std::string> rows(size, std::string(size, '.'));
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        if ((XGetPixel(image, x, y) & 0xFFFFFF) == 0) rows[y][x] = '#';
    XDestroyImage(image);
    return rows;
  }
  int black_count() {
    int n = 0;
    for (const std::string& row : picture())
      n += static_cast<int>(std::count(row.begin(), row.end(), '#'));
    return n;
  }
};

TEST_F(Primitives, LineIsOnePixelWideWithBothEnds) {
  draw_line(display, pixmap, gc, 0x000000, 10, 5, 10, 20);
  const std::vector<std::string> rows = picture();
  EXPECT_EQ(black_count(), 16);  // rows 5 to 20
  EXPECT_EQ(rows[5][10], '#');
  EXPECT_EQ(rows[20][10], '#');
}

TEST_F(Primitives, FrameCoversOneMoreThanItsSizeOnePixelWide) {
  outline_box(display, pixmap, gc, 0x000000, 5, 5, 10, 6);
  const std::vector<std::string> rows = picture();
  EXPECT_EQ(black_count(), 2 * 11 + 2 * 5);  // an 11 x 7 frame
  EXPECT_EQ(rows[5][5], '#');
  EXPECT_EQ(rows[11][15], '#');
  EXPECT_EQ(rows[8][6], '.');
  EXPECT_EQ(rows[8][4], '.');

  outline_box(display, pixmap, gc, 0x000000, 30, 30, -3, -3);  // no frame running off the edge
  EXPECT_EQ(black_count(), 2 * 11 + 2 * 5);
}

}  // namespace

namespace {

// Pictures put with put_pixels for an owner: what was put lands, also when the same picture comes
// again (then copied from where it was kept), and a changed or moved picture replaces it.
TEST_F(Primitives, PicturesPutAgainOrChangedLandAsPut) {
  auto read = [&](int x, int y) {
    XImage* image = XGetImage(display, pixmap, x, y, 1, 1, AllPlanes, ZPixmap);
    const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
  };
  std::vector<uint32_t> words(4 * 3, 0x123456);
  words[5] = 0xABCDEF;  // (1, 1)
  ASSERT_TRUE(put_pixels(display, pixmap, gc, 10, 10, 4, 3, words.data(), &words));
  EXPECT_EQ(read(10, 10), 0x123456u);
  EXPECT_EQ(read(11, 11), 0xABCDEFu);
  EXPECT_EQ(read(14, 10), 0xFFFFFFu);  // just right of it

  XFillRectangle(display, pixmap, gc, 0, 0, size, size);  // painted over, in white
  ASSERT_TRUE(put_pixels(display, pixmap, gc, 10, 10, 4, 3, words.data(), &words));
  EXPECT_EQ(read(11, 11), 0xABCDEFu);
  EXPECT_EQ(read(13, 12), 0x123456u);

  words[5] = 0x654321;
  ASSERT_TRUE(put_pixels(display, pixmap, gc, 10, 10, 4, 3, words.data(), &words));
  EXPECT_EQ(read(11, 11), 0x654321u);
  ASSERT_TRUE(put_pixels(display, pixmap, gc, 20, 20, 4, 3, words.data(), &words));
  EXPECT_EQ(read(21, 21), 0x654321u);
  EXPECT_EQ(read(11, 11), 0x654321u);
  // Without an owner the words go as they are.
  words[5] = 0x0000FF;
  ASSERT_TRUE(put_pixels(display, pixmap, gc, 20, 20, 4, 3, words.data()));
  EXPECT_EQ(read(21, 21), 0x0000FFu);
}

}  // namespace
