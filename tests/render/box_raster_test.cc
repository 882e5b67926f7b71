// The soft box rasterisers, their cache and the radius and gradient rules, without a display.
#include "render/box_raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "frame/common_options.h"
#include "frame/look_settings.h"
#include "frame/themes.h"
#include "render/box_cache.h"
#include "render/box_look.h"
#include "tests/support/scoped_env.h"

namespace {

// A small box whose pixels are worked out by hand below: 8 x 6, radius 2, a 1-pixel band, a
// gradient from red (row 0) to blue (row 5) in steps of 20 red and 40 blue a row.
BoxSpec small_box(double shadow_alpha = 0) {
  BoxSpec spec;
  spec.width = 8;
  spec.height = 6;
  spec.radius = 2;
  spec.soft_border_width = 1;
  spec.shadow_offset = 2;
  spec.shadow_blur = 4;
  spec.shadow_alpha = shadow_alpha;
  spec.top = {100, 0, 0};
  spec.bottom = {0, 0, 200};
  spec.border = {255, 255, 255};
  spec.background = {10, 20, 30};
  return spec;
}

// A box as the window draws it under a theme: 1-pixel band, shadow 6 down and 16 wide.
BoxSpec themed_box(int width, int height, int radius, double shadow_alpha) {
  BoxSpec spec;
  spec.width = width;
  spec.height = height;
  spec.radius = radius;
  spec.soft_border_width = 1;
  spec.shadow_offset = 6;
  spec.shadow_blur = 16;
  spec.shadow_alpha = shadow_alpha;
  spec.top = {62, 68, 82};
  spec.bottom = {44, 49, 61};
  spec.border = {216, 222, 233};
  spec.background = {46, 52, 64};
  return spec;
}

uint32_t at(const BoxRaster& raster, int x, int y) {
  const int column = x + raster.margin, row = y + raster.margin;
  return raster.pixels[static_cast<size_t>(row) * raster.width + column];
}

TEST(RoundedBoxDistance, NegativeInsideZeroOnEdgePositiveOutside) {
  struct Case {
    int width, height, radius, x, y;
    double distance;
  } cases[] = {
      {10, 10, 0, 4, 4, -4.5},                 // the centre of a square box
      {10, 10, 0, 0, 0, -0.5},                 // its corner pixel
      {10, 10, 0, -1, 4, 0.5},                 // just left of it
      {10, 10, 4, 5, -1, 0.5},                 // just above the straight top edge
      {10, 10, 4, 1, 1, std::sqrt(12.5) - 4},  // inside the round corner
      {10, 10, 4, 0, 0, std::sqrt(24.5) - 4},  // outside it: the corner is cut off
      {8, 6, 3, 3, 3, -2.5},                   // radius half the height: nearer the top
  };
  for (const Case& c : cases)
    EXPECT_NEAR(rounded_box_distance(c.width, c.height, c.radius, c.x, c.y), c.distance, 1e-12)
        << c.width << "x" << c.height << " r" << c.radius << " at (" << c.x << ", " << c.y << ")";
}

TEST(BoxRaster, MarginIsTwoWithoutShadowAndMakesRoomForTheThemeShadow) {
  struct Case {
    double shadow_alpha;
    int shadow_offset;
    int margin;
  } cases[] = {
      {0.0, 6, 2},     // no shadow: room for the anti-aliased edge only
      {-0.1, 6, 2},    // a negative opacity is no shadow
      {0.225, 6, 24},  // a face under a dark theme: 6 + 16 + 2
      {0.45, 6, 24},   // a button under a dark theme
      {0.18, 6, 24},   // a button under a light theme
      {0.45, -6, 24},  // a shadow above the box needs the same room
  };
  for (const Case& c : cases) {
    BoxSpec spec = themed_box(200, 32, 8, c.shadow_alpha);
    spec.shadow_offset = c.shadow_offset;
    EXPECT_EQ(box_raster_margin(spec), c.margin) << c.shadow_alpha << " " << c.shadow_offset;
    const BoxRaster raster = raster_box_argb(spec);
    EXPECT_EQ(raster.margin, c.margin);
    EXPECT_EQ(raster.width, 200 + 2 * c.margin);
    EXPECT_EQ(raster.height, 32 + 2 * c.margin);
    EXPECT_EQ(raster.pixels.size(), size_t(raster.width) * raster.height);
  }
}

TEST(BoxRaster, SmallBoxPixelsAsWorkedOutByHand) {
  const BoxRaster plain = raster_box_argb(small_box());
  // Row colours: row 2 is (60, 0, 80), row 3 (40, 0, 120).
  // (3, 2) lies in the body: the row colour, opaque.
  EXPECT_EQ(at(plain, 3, 2), 0xFF3C0050u);
  // (3, 0), top row: d = 1.5 - 2 = -0.5, fully covered, half way into the white band:
  // 100 + 155 / 2 = 177.5 and 127.5 round away from zero to 178 and 128.
  EXPECT_EQ(at(plain, 3, 0), 0xFFB28080u);
  // (0, 3), left column: d = -0.5 as well, on row 3: 147.5, 127.5, 187.5.
  EXPECT_EQ(at(plain, 0, 3), 0xFF9480BCu);
  // (1, 3) is outside the shortcut (x must exceed the radius) but d = -1.5: the row colour.
  EXPECT_EQ(at(plain, 1, 3), 0xFF280078u);
  // (0, 0), the cut-off corner: d = sqrt(4.5) - 2 = 0.1213, coverage 0.3787, colour all border;
  // alpha round(255 x 0.3787) = 97.
  EXPECT_EQ(at(plain, 0, 0), 0x61FFFFFFu);
  // (-1, 3) is outside (d = 0.5): transparent.
  EXPECT_EQ(at(plain, -1, 3), 0u);

  const BoxRaster shadowed = raster_box_argb(small_box(0.5));
  EXPECT_EQ(shadowed.margin, 2 + 4 + 2);
  // (3, 7), a row below the box: no coverage; the shadow box (moved down 2) has d = -0.5 there,
  // s = 0.5 + 0.5 / 4 = 0.625, shadow = 0.5 x 0.625² x 1.75 = 0.3418: black, alpha 87.
  EXPECT_EQ(at(shadowed, 3, 7), 0x57000000u);
  // (0, 0) over the faint top of the shadow (0.00335): alpha_out 0.3808 gives alpha 97, and the
  // white is thinned to round(255 x 0.3787 / 0.3808) = 254.
  EXPECT_EQ(at(shadowed, 0, 0), 0x61FEFEFEu);
  // The body hides the shadow completely.
  EXPECT_EQ(at(shadowed, 3, 2), 0xFF3C0050u);
}

TEST(BoxRaster, OpaqueVariantIsBlendedOntoTheBackground) {
  const BoxRaster plain = raster_box_opaque(small_box());
  EXPECT_EQ(plain.margin, 2);
  EXPECT_EQ(at(plain, 3, 2), 0x003C0050u);  // body: row colour, no alpha byte
  EXPECT_EQ(at(plain, 3, 0), 0x00B28080u);  // fully covered band pixel
  // (0, 0): white at coverage 0.3787 over (10, 20, 30): 102.78, 108.99, 115.20.
  EXPECT_EQ(at(plain, 0, 0), 0x00676D73u);
  EXPECT_EQ(at(plain, -1, 3), 0x000A141Eu);  // uncovered: the background itself
  EXPECT_EQ(at(plain, -2, -2), 0x000A141Eu);

  const BoxRaster shadowed = raster_box_opaque(small_box(0.5));
  // (3, 7): the background darkened by 0.3418: 6.58, 13.16, 19.75.
  EXPECT_EQ(at(shadowed, 3, 7), 0x00070D14u);
  EXPECT_EQ(at(shadowed, -8, -8), 0x000A141Eu);  // where no shadow reaches
}

// The shortcut fills the body without computing distances; it must give exactly what the full
// computation gives there, and the full computation covers everything else.
TEST(BoxRaster, InsideShortcutAgreesWithTheFullComputation) {
  BoxSpec wide_band = themed_box(40, 30, 2, 0.45);
  wide_band.soft_border_width = 5;  // a band wider than the radius
  BoxSpec no_band = themed_box(40, 30, 6, 0.45);
  no_band.soft_border_width = 0;
  const BoxSpec specs[] = {
      small_box(),
      small_box(0.5),
      themed_box(200, 32, 8, 0.225),
      themed_box(150, 34, 8, 0.45),
      themed_box(60, 40, 0, 0.18),
      themed_box(20, 12, 6, 0.45),
      themed_box(5, 5, 2, 0.45),
      wide_band,
      no_band,
  };
  for (const BoxSpec& spec : specs) {
    const BoxRaster argb = raster_box_argb(spec);
    const BoxRaster opaque = raster_box_opaque(spec);
    int mismatches = 0;
    for (int y = -argb.margin; y < spec.height + argb.margin; ++y)
      for (int x = -argb.margin; x < spec.width + argb.margin; ++x) {
        mismatches += at(argb, x, y) != box_pixel_argb(spec, x, y);
        mismatches += at(opaque, x, y) != box_pixel_opaque(spec, x, y);
      }
    EXPECT_EQ(mismatches, 0) << spec.width << "x" << spec.height << " r" << spec.radius << " b"
                             << spec.soft_border_width;
  }
}

// The rasteriser works out the left half and mirrors it, fills the runs above and below the box
// from one pixel and reuses each side column's distances down the straight sides. None of that
// may change a bit: every pixel of the window's own boxes, and of odd sizes and steep gradients
// where the shortcuts meet their limits, must be what the per-pixel computation gives.
TEST(BoxRaster, EveryPixelOfTheWindowsBoxesIsThePerPixelComputation) {
  struct Size {
    int width, height;
    bool raised;
  };
  const Size window_sizes[] = {{200, 32, false}, {595, 32, false}, {160, 32, false},
                               {150, 34, true},  {190, 34, true},  {720, 296, false}};
  constexpr int font_size = 13;
  std::vector<BoxSpec> specs;
  for (const Size& size : window_sizes) {
    const int radius = size.raised ? raised_radius(size.width, size.height, font_size)
                                   : face_radius(size.width, size.height, font_size);
    specs.push_back(themed_box(size.width, size.height, radius, size.raised ? 0.45 : 0.225));
    specs.push_back(themed_box(size.width, size.height, radius, 0));
  }
  BoxSpec steep = themed_box(41, 257, 20, 0.45);  // a colour change on almost every row
  steep.top = {255, 0, 128};
  steep.bottom = {0, 255, 3};
  specs.push_back(steep);
  BoxSpec wide_band = themed_box(33, 21, 3, 0.45);
  wide_band.soft_border_width = 7;
  specs.push_back(wide_band);
  BoxSpec offset_up = themed_box(64, 40, 12, 0.6);
  offset_up.shadow_offset = -9;
  specs.push_back(offset_up);
  BoxSpec no_blur = themed_box(30, 30, 15, 0.3);
  no_blur.shadow_blur = 0;
  specs.push_back(no_blur);
  specs.push_back(themed_box(7, 3, 1, 0.45));
  specs.push_back(themed_box(301, 99, 0, 0.225));
  specs.push_back(themed_box(1, 1, 0, 0.45));
  for (const BoxSpec& spec : specs) {
    SCOPED_TRACE(testing::Message() << spec.width << "x" << spec.height << " r" << spec.radius
                                    << " shadow " << spec.shadow_alpha);
    const BoxRaster argb = raster_box_argb(spec);
    const BoxRaster opaque = raster_box_opaque(spec);
    ASSERT_EQ(argb.width, spec.width + 2 * argb.margin);
    ASSERT_EQ(argb.height, spec.height + 2 * argb.margin);
    int argb_mismatches = 0, opaque_mismatches = 0;
    for (int y = -argb.margin; y < spec.height + argb.margin; ++y)
      for (int x = -argb.margin; x < spec.width + argb.margin; ++x) {
        argb_mismatches += at(argb, x, y) != box_pixel_argb(spec, x, y);
        opaque_mismatches += at(opaque, x, y) != box_pixel_opaque(spec, x, y);
      }
    EXPECT_EQ(argb_mismatches, 0);
    EXPECT_EQ(opaque_mismatches, 0);
  }
}

// Painting reads back only the ink and skips the body: the areas must be exact.
TEST(BoxRaster, InkHoldsEveryVisiblePixelAndTheBodyIsOpaque) {
  const BoxSpec specs[] = {
      small_box(),
      small_box(0.5),
      themed_box(200, 32, 8, 0.225),
      themed_box(720, 296, 18, 0.225),
      themed_box(60, 40, 0, 0.18),
      themed_box(5, 5, 2, 0.45),
  };
  for (const BoxSpec& spec : specs) {
    SCOPED_TRACE(testing::Message() << spec.width << "x" << spec.height << " r" << spec.radius);
    const BoxRaster raster = raster_box_argb(spec);
    const RasterArea ink = raster.ink, body = raster.body;
    ASSERT_FALSE(ink.empty());
    int outside_ink = 0, body_not_opaque = 0;
    bool on_edge[4] = {false, false, false, false};  // a visible pixel on each side of the ink
    for (int row = 0; row < raster.height; ++row)
      for (int column = 0; column < raster.width; ++column) {
        const uint32_t p = raster.pixels[size_t(row) * raster.width + column];
        const bool in_ink =
            column >= ink.left && column < ink.right && row >= ink.top && row < ink.bottom;
        outside_ink += !in_ink && p != 0;
        if (p != 0) {
          on_edge[0] |= column == ink.left;
          on_edge[1] |= column == ink.right - 1;
          on_edge[2] |= row == ink.top;
          on_edge[3] |= row == ink.bottom - 1;
        }
        if (column >= body.left && column < body.right && row >= body.top && row < body.bottom)
          body_not_opaque += (p >> 24) != 255;
      }
    EXPECT_EQ(outside_ink, 0);
    EXPECT_TRUE(on_edge[0] && on_edge[1] && on_edge[2] && on_edge[3]);
    EXPECT_EQ(body_not_opaque, 0);
  }
  // A face's shadow (0.225) shows 7 pixels beyond the sides, 1 above and 13 below the box:
  // further out its alpha rounds to 0. The body starts a pixel inside the radius and the band.
  const BoxRaster entry = raster_box_argb(themed_box(200, 32, 8, 0.225));
  EXPECT_EQ(entry.ink, (RasterArea{24 - 7, 24 - 1, 24 + 200 + 7, 24 + 32 + 13}));
  EXPECT_EQ(entry.body, (RasterArea{24 + 9, 24 + 2, 24 + 191, 24 + 30}));
  EXPECT_TRUE(raster_box_argb(themed_box(5, 5, 2, 0.45)).body.empty());
  const BoxRaster opaque = raster_box_opaque(small_box(0.5));
  EXPECT_EQ(opaque.ink, (RasterArea{0, 0, opaque.width, opaque.height}));
}

TEST(BoxRaster, GradientRunsFromTopRowToBottomRow) {
  // From (62, 68, 82) on row 0 to (44, 49, 61) on row 10.
  const BoxRaster raster = raster_box_argb(themed_box(100, 11, 4, 0));
  EXPECT_EQ(at(raster, 50, 2), 0xFF3A404Eu);  // t = 0.2: 58.4, 64.2, 77.8
  EXPECT_EQ(at(raster, 50, 5), 0xFF353B48u);  // t = 0.5: 53, 58.5, 71.5, halves away from zero
  EXPECT_EQ(at(raster, 50, -1), 0u);          // above the box: nothing (no shadow)
}

struct BoxCacheTest : testing::Test {
  void SetUp() override { box_cache().rasters.clear(); }
  void TearDown() override { box_cache().rasters.clear(); }

  static BoxSpec numbered(int n) {
    BoxSpec spec = small_box();
    spec.width = 4;
    spec.height = 4;
    spec.top = {n % 256, n / 256, 0};
    return spec;
  }
};

// The full raster back from the cache's compact form, pixel by pixel.
std::vector<uint32_t> expanded(const CachedBoxRaster& cached) {
  std::vector<uint32_t> pixels;
  for (int row = 0; row < cached.height; ++row)
    for (int column = 0; column < cached.width; ++column)
      pixels.push_back(cached.pixel(column, row));
  return pixels;
}

// The cache keeps a body row as its two sides and one colour; every pixel must come back, for
// boxes with a body, without one, and with a band wider than the radius.
TEST(CompactBoxRaster, GivesBackEveryPixelOfTheFullRaster) {
  BoxSpec wide_band = themed_box(40, 30, 2, 0.45);
  wide_band.soft_border_width = 5;
  const BoxSpec specs[] = {small_box(),
                           small_box(0.5),
                           themed_box(720, 296, 18, 0.225),
                           themed_box(5, 5, 2, 0.45),
                           themed_box(200, 32, 8, 0),
                           wide_band};
  for (const BoxSpec& spec : specs) {
    SCOPED_TRACE(testing::Message() << spec.width << "x" << spec.height << " r" << spec.radius);
    const BoxRaster raster = raster_box_argb(spec);
    const CachedBoxRaster cached = compact_box_raster(raster);
    EXPECT_EQ(cached.width, raster.width);
    EXPECT_EQ(cached.height, raster.height);
    EXPECT_EQ(cached.margin, raster.margin);
    EXPECT_EQ(cached.ink, raster.ink);
    EXPECT_EQ(cached.body, raster.body);
    EXPECT_EQ(expanded(cached), raster.pixels);
    if (!raster.body.empty()) {
      EXPECT_LT(cached.words.size(), raster.pixels.size());
    }
  }
}

TEST_F(BoxCacheTest, KeepsEachRasterOnceWhateverTheCacheSwitchSays) {
  ScopedEnv no_cache("QUILLKIT_NO_CACHE", "1");  // switches the other caches off, not this one
  const BoxSpec spec = themed_box(150, 34, 8, 0.45);
  const CachedBoxRaster& first = cached_box_raster(spec);
  EXPECT_EQ(expanded(first), raster_box_argb(spec).pixels);
  EXPECT_EQ(first.margin, 24);
  EXPECT_EQ(&cached_box_raster(spec), &first);
  EXPECT_EQ(box_cache().rasters.size(), 1u);

  BoxSpec other = spec;
  other.border.blue += 1;  // any field makes a different raster
  EXPECT_NE(&cached_box_raster(other), &first);
  EXPECT_EQ(box_cache().rasters.size(), 2u);
}

TEST_F(BoxCacheTest, EmptiedBeforeAnInsertionPastTheLimit) {
  for (int n = 0; n < 1024; ++n) cached_box_raster(numbered(n));
  ASSERT_EQ(box_cache().rasters.size(), 1024u);
  cached_box_raster(numbered(1024));  // holding 1024 is not more than the limit
  EXPECT_EQ(box_cache().rasters.size(), 1025u);
  cached_box_raster(numbered(7));  // a hit changes nothing
  EXPECT_EQ(box_cache().rasters.size(), 1025u);

  cached_box_raster(numbered(1025));  // more than 1024 held: emptied, then this one stored
  EXPECT_EQ(box_cache().rasters.size(), 1u);
  EXPECT_EQ(box_cache().rasters.count(numbered(1025)), 1u);
  EXPECT_EQ(box_cache().rasters.count(numbered(7)), 0u);
}

TEST(BoxSpecHash, EqualSpecsHashAlike) {
  BoxSpec a = small_box(0.0), b = small_box(-0.0);
  ASSERT_TRUE(a == b);
  EXPECT_EQ(BoxSpecHash{}(a), BoxSpecHash{}(b));
}

struct BoxLook : testing::Test {
  void SetUp() override {
    unsetenv("QUILLKIT_ROUNDED");
    apply_rounded_style(find_theme("nord"));
  }
  void TearDown() override { rounded_style = RoundedStyle{}; }
};

TEST_F(BoxLook, FaceRadiusFollowsFontAndSize) {
  struct Case {
    int width, height, font_size, radius;
  } cases[] = {
      {200, 32, 13, 8},    // pid entry: 16 x 0.5
      {160, 32, 13, 8},    // interval and samples entries
      {595, 32, 13, 16},   // command entry: large (18), but no more than half of 32
      {720, 296, 13, 18},  // report view: 16 x 1.1 = 17.6
      {299, 89, 13, 8},    // just short of large both ways
      {100, 90, 13, 18},   // 90 high is large
      {200, 32, 0, 8},     // no font: the base size
      {200, 32, 20, 10},   // a bigger font
      {400, 400, 60, 44},  // capped at 40 before the factor
      {10, 4, 13, 2},      // half the shorter side
      {0, -6, 13, 0},      // never negative
  };
  for (const Case& c : cases)
    EXPECT_EQ(face_radius(c.width, c.height, c.font_size), c.radius)
        << c.width << "x" << c.height << " font " << c.font_size;
}

TEST_F(BoxLook, RaisedRadiusIsTheSmallFactorWithinHalfTheBox) {
  struct Case {
    int width, height, font_size, radius;
  } cases[] = {
      {150, 34, 13, 8}, {190, 34, 13, 8}, {720, 296, 13, 8},  // never the large factor
      {20, 10, 13, 5},  {16, 16, 13, 8},  {4, -3, 13, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(raised_radius(c.width, c.height, c.font_size), c.radius)
        << c.width << "x" << c.height;
}

TEST_F(BoxLook, GradientIsLighterAboveAndDarkerBelow) {
  struct Case {
    Rgb fill, top, bottom;
  } cases[] = {
      {{0, 0, 0}, {18, 18, 18}, {0, 0, 0}},                 // 17.85 up
      {{255, 255, 255}, {255, 255, 255}, {242, 242, 242}},  // 242.25 down
      {{59, 66, 82}, {73, 79, 94}, {56, 63, 78}},           // nord's surface
      {{30, 205, 10}, {46, 209, 27}, {29, 195, 10}},        // 208.5, 28.5 and 9.5 away from zero
  };
  for (const Case& c : cases) {
    const BoxGradient g = box_gradient(c.fill);
    EXPECT_EQ(g.top, c.top) << c.fill.red << "," << c.fill.green << "," << c.fill.blue;
    EXPECT_EQ(g.bottom, c.bottom) << c.fill.red << "," << c.fill.green << "," << c.fill.blue;
  }
}

}  // namespace
