// The box shapes on a 24-bit Xvfb: soft boxes composited over the window's own pixels, the plain
// shapes when the rounded look is off, and the outline that follows a soft fill.
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include "render/rounded_box.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <functional>

#include "frame/common_options.h"
#include "frame/look_settings.h"
#include "frame/themes.h"
#include "render/box_look.h"
#include "render/box_raster.h"
#include "render/colour_cache.h"
#include "render/font_cache.h"
#include "render/paint_soft_box.h"
#include "tests/support/test_display.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_probe.h"
#include "tests/support/xvfb_environment.h"

namespace {

// As in the program, Xlib's threads switch is on before the first connection: the soft box locks
// the display around the reads that may fail.
const Status threads = XInitThreads();

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

constexpr int window_width = 320, window_height = 200;
// The window starts in two known colours: warm on the left half, cool on the right, so that
// every blend is checked against two different backgrounds.
constexpr uint32_t left_colour = 0xC86432, right_colour = 0x14283C;

// The raster pixel s composited over window pixel b, as the soft painting must do it.
uint32_t composited(uint32_t s, uint32_t b) {
  const uint32_t a = s >> 24;
  if (a == 255) return s & 0xFFFFFF;
  if (a == 0) return b;
  uint32_t out = 0;
  for (int shift : {16, 8, 0}) {
    const uint32_t sc = (s >> shift) & 0xFF, bc = (b >> shift) & 0xFF;
    out |= ((sc * a + bc * (255 - a)) / 255) << shift;
  }
  return out;
}

// The BoxSpec the window's soft boxes are built from under the applied theme.
BoxSpec soft_spec(int width, int height, int radius, const Rgb& top, const Rgb& bottom,
                  const Rgb& border, double shadow_factor) {
  return box_spec_for(width, height, radius, top, bottom, border, shadow_factor, std::nullopt);
}

struct RoundedBox : testing::Test {
  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  Style style;

  void SetUp() override {
    display = test_display();
    ASSERT_NE(display, nullptr);
    unsetenv("QUILLKIT_ROUNDED");
    apply_rounded_style(find_theme("nord"));
    ASSERT_TRUE(rounded_look_active());
    last_soft_fill = {};

    const int screen = DefaultScreen(display);
    window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, window_width,
                                 window_height, 0, 0, 0);
    XMapWindow(display, window);
    ASSERT_TRUE(wait_until([&] { return window_viewable(display, window); }));
    gc = XCreateGC(display, window, 0, nullptr);
    paint_background();

    // The "default" style of a themed window: nord's surface, border and foreground.
    style.fill_rgb = {59, 66, 82};
    style.active_rgb = {76, 86, 106};
    style.border_rgb = {236, 239, 244};
    style.text_rgb = {236, 239, 244};
    style.fill_pixel = rgb_pixel(display, screen, style.fill_rgb);
    style.active_pixel = rgb_pixel(display, screen, style.active_rgb);
    style.border_pixel = rgb_pixel(display, screen, style.border_rgb);
    style.text_pixel = rgb_pixel(display, screen, style.text_rgb);
    style.has_rgb = true;
    style.radius = 6;
    style.border_width = 1;
    style.font = load_font_cached(display, "-misc-fixed-medium-r-normal--13-*");
    ASSERT_NE(style.font, nullptr);
  }

  void TearDown() override {
    rounded_style = RoundedStyle{};
    unsetenv("QUILLKIT_ROUNDED");
    XFreeGC(display, gc);
    XDestroyWindow(display, window);
    XSync(display, False);
  }

  void paint_background() {
    XSetForeground(display, gc, left_colour);
    XFillRectangle(display, window, gc, 0, 0, window_width / 2, window_height);
    XSetForeground(display, gc, right_colour);
    XFillRectangle(display, window, gc, window_width / 2, 0, window_width / 2, window_height);
    XSync(display, False);
  }

  Capture capture() {
    XSync(display, False);
    return capture_window(display, window);
  }

  // How many pixels differ from what compositing `raster` at (left, top) over `before` gives.
  static int composite_mismatches(const Capture& before, const Capture& after,
                                  const BoxRaster& raster, int left, int top) {
    int mismatches = 0;
    for (int y = 0; y < before.height; ++y)
      for (int x = 0; x < before.width; ++x) {
        uint32_t expected = before.at(x, y);
        const int column = x - left, row = y - top;
        if (column >= 0 && column < raster.width && row >= 0 && row < raster.height)
          expected = composited(raster.pixels[size_t(row) * raster.width + column], expected);
        mismatches += after.at(x, y) != expected;
      }
    return mismatches;
  }
};

TEST_F(RoundedBox, SoftBoxIsBlendedOverTheWindowPixels) {
  // A box straddling both background colours.
  const Rgb top{90, 110, 140}, bottom{60, 70, 90}, border{230, 230, 230};
  const Capture before = capture();
  XSetForeground(display, gc, 0x123456);
  ASSERT_TRUE(paint_soft_box(display, window, gc, 100, 60, 240, 100, 8, top, bottom, border, 1.0,
                             std::nullopt));
  const Capture after = capture();
  XGCValues values{};
  XGetGCValues(display, gc, GCForeground, &values);
  EXPECT_EQ(values.foreground, 0x123456u);  // the box leaves the GC as it found it
  const BoxRaster raster = raster_box_argb(soft_spec(140, 40, 8, top, bottom, border, 1.0));
  ASSERT_EQ(raster.margin, 24);
  EXPECT_EQ(composite_mismatches(before, after, raster, 100 - 24, 60 - 24), 0);

  // What a user sees: the body in the gradient (row 2 of 40: (88, 108, 137)), the background
  // untouched far away, a shadow below the box that darkens either background.
  EXPECT_EQ(after.at(170, 62), 0x586C89u);
  EXPECT_EQ(after.at(10, 10), left_colour);
  EXPECT_EQ(after.at(300, 190), right_colour);
  EXPECT_LT(after.at(120, 104) >> 16, left_colour >> 16);
  EXPECT_LT(after.at(200, 104) & 0xFF, right_colour & 0xFF);
  EXPECT_EQ(after.at(120, 56), left_colour);  // no shadow above the box beyond its margin of blur
}

TEST_F(RoundedBox, SoftBoxIsClippedToTheDrawable) {
  const Rgb top{90, 110, 140}, bottom{60, 70, 90}, border{230, 230, 230};
  // A small box, and one whose opaque body is large enough to be filled rather than read back.
  struct Case {
    int x0, y0, width, height, radius;
  } cases[] = {{-40, -20, 100, 50, 10},  {260, 170, 100, 50, 10}, {-10, 150, 100, 50, 10},
               {-60, -30, 300, 150, 18}, {100, 90, 300, 150, 18}, {40, 30, 240, 140, 18}};
  for (const Case& c : cases) {
    paint_background();
    const Capture before = capture();
    EXPECT_TRUE(paint_soft_box(display, window, gc, c.x0, c.y0, c.x0 + c.width, c.y0 + c.height,
                               c.radius, top, bottom, border, 0.5, std::nullopt));
    const BoxRaster raster =
        raster_box_argb(soft_spec(c.width, c.height, c.radius, top, bottom, border, 0.5));
    EXPECT_EQ(composite_mismatches(before, capture(), raster, c.x0 - 24, c.y0 - 24), 0)
        << c.width << "x" << c.height << " at (" << c.x0 << ", " << c.y0 << ")";
  }
}

TEST_F(RoundedBox, SoftBoxWhollyOutsideCountsAsDrawnAndChangesNothing) {
  const Capture before = capture();
  const Rgb grey{128, 128, 128};
  for (int x0 : {window_width + 30, -200})
    EXPECT_TRUE(
        paint_soft_box(display, window, gc, x0, 20, x0 + 150, 54, 8, grey, grey, grey, 1.0, {}));
  EXPECT_EQ(capture(), before);

  // A face there needs no plain fill, and its thin outline is skipped like any soft one.
  fill_rounded_box(display, window, gc, style, 400, 20, 550, 54);
  EXPECT_TRUE(last_soft_fill.anti_aliased);
  outline_rounded_box(display, window, gc, style, 400, 20, 550, 54);
  EXPECT_FALSE(last_soft_fill.anti_aliased);
  EXPECT_EQ(capture(), before);
}

TEST_F(RoundedBox, SoftBoxNeedsMoreThanTwoPixelsEachWay) {
  const Capture before = capture();
  const Rgb grey{128, 128, 128};
  EXPECT_FALSE(paint_soft_box(display, window, gc, 20, 20, 120, 22, 8, grey, grey, grey, 1, {}));
  EXPECT_FALSE(paint_soft_box(display, window, gc, 20, 20, 22, 120, 8, grey, grey, grey, 1, {}));
  EXPECT_FALSE(paint_soft_box(display, window, gc, 20, 20, 10, 120, 8, grey, grey, grey, 1, {}));
  EXPECT_EQ(capture(), before);
  EXPECT_TRUE(paint_soft_box(display, window, gc, 20, 20, 23, 23, 8, grey, grey, grey, 1, {}));

  // A fill 2 pixels high is the plain rectangle in the fill pixel.
  paint_background();
  fill_rounded_box(display, window, gc, style, 20, 40, 120, 42);
  EXPECT_FALSE(last_soft_fill.anti_aliased);
  const Capture after = capture();
  EXPECT_EQ(after.count(static_cast<uint32_t>(style.fill_pixel), 0, 0, window_width, window_height),
            200);
}

// Each operation paints the soft box with its own radius, the style's gradient, its border
// colour and its share of the theme's shadow.
TEST_F(RoundedBox, WidgetBoxesUseTheirRadiusGradientAndShadow) {
  struct Case {
    const char* what;
    std::function<void(RoundedBox&, int, int, int, int)> draw;
    int x0, y0, x1, y1;
    int radius;
    double shadow_factor;
  } cases[] = {
      {"entry face",
       [](RoundedBox& t, int x0, int y0, int x1, int y1) {
         fill_rounded_box(t.display, t.window, t.gc, t.style, x0, y0, x1, y1);
       },
       60, 40, 260, 72, 8, 0.5},
      {"large face",
       [](RoundedBox& t, int x0, int y0, int x1, int y1) {
         fill_rounded_box(t.display, t.window, t.gc, t.style, x0, y0, x1, y1);
       },
       30, 30, 290, 150, 18, 0.5},
      {"button body",
       [](RoundedBox& t, int x0, int y0, int x1, int y1) {
         draw_raised_box(t.display, t.window, t.gc, t.style, x0, y0, x1, y1);
       },
       80, 80, 230, 114, 8, 1.0},
  };
  const BoxGradient gradient = box_gradient(style.fill_rgb);
  for (const Case& c : cases) {
    paint_background();
    last_soft_fill = {};
    const Capture before = capture();
    c.draw(*this, c.x0, c.y0, c.x1, c.y1);
    const BoxRaster raster =
        raster_box_argb(soft_spec(c.x1 - c.x0, c.y1 - c.y0, c.radius, gradient.top, gradient.bottom,
                                  style.border_rgb, c.shadow_factor));
    EXPECT_EQ(composite_mismatches(before, capture(), raster, c.x0 - 24, c.y0 - 24), 0) << c.what;
  }
  EXPECT_FALSE(last_soft_fill.anti_aliased);  // a raised box leaves the record alone
}

TEST_F(RoundedBox, ThinOutlineAfterASoftFillIsSkippedAFocusOutlineIsNot) {
  fill_rounded_box(display, window, gc, style, 60, 40, 260, 72);
  EXPECT_TRUE(last_soft_fill.anti_aliased);
  const Capture filled = capture();
  outline_rounded_box(display, window, gc, style, 60, 40, 260, 72);
  EXPECT_FALSE(last_soft_fill.anti_aliased);
  EXPECT_EQ(capture(), filled);

  // The focus border (width 2) is drawn over a soft face, plainly, with the style's radius 6.
  Style focused = style;
  focused.border_width = 2;
  focused.border_pixel = 0x88C0D0;
  fill_rounded_box(display, window, gc, focused, 60, 40, 260, 72);
  outline_rounded_box(display, window, gc, focused, 60, 40, 260, 72);
  Capture outlined = capture();
  EXPECT_EQ(outlined.at(160, 40), 0x88C0D0u);  // top edge
  EXPECT_EQ(outlined.at(60, 56), 0x88C0D0u);   // left edge
  EXPECT_GT(outlined.count(0x88C0D0, 50, 30, 220, 52), 2 * (200 + 32));

  // An outline of another box is always drawn, and it clears the record.
  paint_background();
  fill_rounded_box(display, window, gc, style, 60, 40, 260, 72);
  outline_rounded_box(display, window, gc, style, 60, 40, 260, 73);
  EXPECT_FALSE(last_soft_fill.anti_aliased);
  EXPECT_EQ(capture().at(160, 73), static_cast<uint32_t>(style.border_pixel));
  // Once cleared, a second outline of the filled box is drawn too.
  outline_rounded_box(display, window, gc, style, 60, 40, 260, 72);
  EXPECT_EQ(capture().at(160, 72), static_cast<uint32_t>(style.border_pixel));
}

// The plain face: the fill pixel with corners of the style's radius cut by quarter arcs.
void expect_plain_face(const Capture& c, const Style& style, int x0, int y0, int x1, int y1) {
  const uint32_t fill = static_cast<uint32_t>(style.fill_pixel);
  EXPECT_EQ(c.at((x0 + x1) / 2, (y0 + y1) / 2), fill);
  EXPECT_EQ(c.at(x0, (y0 + y1) / 2), fill);  // straight sides reach the edges
  EXPECT_EQ(c.at((x0 + x1) / 2, y0), fill);
  EXPECT_NE(c.at(x0, y0), fill);  // the corner is cut off
  EXPECT_NE(c.at(x1 - 1, y1 - 1), fill);
  EXPECT_EQ(c.at(x0 + 3, y0 + 3), fill);  // inside the arc
  EXPECT_EQ(c.count(fill, x0, y0, x1 - x0, y1 - y0), c.count(fill, 0, 0, c.width, c.height));
}

TEST_F(RoundedBox, PlainShapesWhenTheLookIsOffOrThereIsNoTheme) {
  struct Case {
    const char* what;
    std::function<void(Style&)> setup;
  } cases[] = {
      {"QUILLKIT_ROUNDED=0", [](Style&) { setenv("QUILLKIT_ROUNDED", "0", 1); }},
      {"QUILLKIT_ROUNDED=off", [](Style&) { setenv("QUILLKIT_ROUNDED", "off", 1); }},
      {"no theme", [](Style&) { rounded_style = RoundedStyle{}; }},
      {"no Rgb colours", [](Style& s) { s.has_rgb = false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Style plain = style;
    c.setup(plain);
    ASSERT_FALSE(plain.has_rgb && rounded_look_active());

    paint_background();
    fill_rounded_box(display, window, gc, plain, 60, 40, 260, 72);
    EXPECT_FALSE(last_soft_fill.anti_aliased);
    EXPECT_EQ(last_soft_fill.x1, 260);
    expect_plain_face(capture(), plain, 60, 40, 260, 72);
    outline_rounded_box(display, window, gc, plain, 60, 40, 260, 72);
    EXPECT_EQ(capture().at(160, 40), static_cast<uint32_t>(plain.border_pixel));

    // A button body is the same plain fill and outline.
    paint_background();
    draw_raised_box(display, window, gc, plain, 80, 90, 230, 124);
    const Capture body = capture();
    EXPECT_EQ(body.at(155, 107), static_cast<uint32_t>(plain.fill_pixel));
    EXPECT_EQ(body.at(155, 90), static_cast<uint32_t>(plain.border_pixel));
    EXPECT_EQ(body.at(155, 124), static_cast<uint32_t>(plain.border_pixel));
    EXPECT_EQ(body.at(155, 128), left_colour);  // and no shadow
    unsetenv("QUILLKIT_ROUNDED");
    apply_rounded_style(find_theme("nord"));
  }
}

// The screen's pixels of the rectangle, read from the root window.
Capture screen_area(Display* display, int x, int y, int width, int height) {
  Capture c;
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y,
                            static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (image == nullptr) return c;
  c.width = width;
  c.height = height;
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column)
      c.pixels.push_back(static_cast<uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFF);
  XDestroyImage(image);
  return c;
}

TEST_F(RoundedBox, UnreadableWindowGetsOnlyTheBoxShapeBlendedOntoTheThemeBackground) {
  // A window reaching past the screen's right edge: its pixels there cannot be read back, so
  // the box is blended onto nord's background instead of the window's pixels, and only where the
  // box itself is: the neighbours its shadow would reach keep their pixels.
  const int screen_width = DisplayWidth(display, DefaultScreen(display));
  const int window_x = screen_width - 200, window_y = 100;
  Window edge = XCreateSimpleWindow(display, DefaultRootWindow(display), window_x, window_y, 300,
                                    150, 0, 0, 0xFFFFFF);
  XMapWindow(display, edge);
  ASSERT_TRUE(wait_until([&] { return window_viewable(display, edge); }));
  // Neighbours within the box's margin: a stripe above it, one below, one to its left.
  XSetForeground(display, gc, 0x40A040);
  XFillRectangle(display, edge, gc, 40, 20, 160, 16);
  XFillRectangle(display, edge, gc, 40, 84, 160, 16);
  XFillRectangle(display, edge, gc, 30, 30, 16, 60);
  XSync(display, False);
  const int visible = 200;  // window columns on the screen
  const Capture before = screen_area(display, window_x, window_y, visible, 150);
  ASSERT_EQ(before.width, visible);

  const Rgb top{90, 110, 140}, bottom{60, 70, 90}, border{230, 230, 230};
  EXPECT_TRUE(paint_soft_box(display, edge, gc, 50, 40, 250, 80, 8, top, bottom, border, 1.0, {}));
  XSync(display, False);
  const Capture after = screen_area(display, window_x, window_y, visible, 150);
  ASSERT_EQ(after.width, visible);

  const BoxSpec spec = soft_spec(200, 40, 8, top, bottom, border, 1.0);
  const BoxRaster opaque = raster_box_opaque(spec);
  int wrong_shape = 0, wrong_neighbour = 0, shape_pixels = 0;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < visible; ++x) {
      const int bx = x - 50, by = y - 40;  // box pixel
      const bool own = bx >= 0 && bx < 200 && by >= 0 && by < 40 &&
                       rounded_box_distance(200, 40, 8, bx, by) < 0.5;
      if (own) {
        ++shape_pixels;
        const size_t at = size_t(by + opaque.margin) * opaque.width + (bx + opaque.margin);
        wrong_shape += after.at(x, y) != opaque.pixels[at];
      } else {
        wrong_neighbour += after.at(x, y) != before.at(x, y);
      }
    }
  EXPECT_GT(shape_pixels, 150 * 38);
  EXPECT_EQ(wrong_shape, 0);
  EXPECT_EQ(wrong_neighbour, 0);
  EXPECT_EQ(after.at(60, 28), 0x40A040u);   // the stripe above, within the shadow's reach
  EXPECT_EQ(after.at(100, 90), 0x40A040u);  // and below, where the shadow is darkest

  // A window that is not mapped cannot be read either; the box still counts as drawn.
  XUnmapWindow(display, edge);
  XSync(display, False);
  EXPECT_TRUE(paint_soft_box(display, edge, gc, 50, 40, 250, 80, 8, top, bottom, border, 1.0, {}));
  XDestroyWindow(display, edge);
  XSync(display, False);
}

TEST_F(RoundedBox, DrawablesTheSoftBoxCannotServeGetThePlainShape) {
  const Rgb grey{128, 128, 128};
  // A bitmap: an image of the screen's depth cannot be put into it.
  Pixmap bitmap = XCreatePixmap(display, window, 100, 60, 1);
  EXPECT_FALSE(paint_soft_box(display, bitmap, gc, 10, 10, 90, 50, 8, grey, grey, grey, 1, {}));
  XFreePixmap(display, bitmap);
  // A drawable that no longer exists cannot tell its size.
  Pixmap gone = XCreatePixmap(display, window, 100, 60,
                              static_cast<unsigned>(DefaultDepth(display, DefaultScreen(display))));
  XFreePixmap(display, gone);
  EXPECT_FALSE(paint_soft_box(display, gone, gc, 10, 10, 90, 50, 8, grey, grey, grey, 1, {}));
  XSync(display, False);
  // And the connection is still usable.
  EXPECT_TRUE(paint_soft_box(display, window, gc, 10, 10, 90, 50, 8, grey, grey, grey, 1, {}));
}

}  // namespace
