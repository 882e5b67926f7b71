/*
 * Checks how a style registry looks styles up, adds them and drops them. The lookup tests fill the
 * list by hand and need no display, while the fixture tests go through add_style against an X
 * server, which supplies the pixels and fonts. Fonts are compared by pointer, because
 * load_font_cached must hand out one XFontStruct per name however many styles use it; a style
 * therefore borrows its font and does not free it.
 */
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include "render/style_registry.h"

#include <X11/Xlib.h>

#include "render/font_cache.h"
#include "tests/support/test_display.h"
#include "tests/support/xvfb_environment.h"

namespace {

// Registered during static initialisation, since googletest wants environments added before
// RUN_ALL_TESTS. It takes ownership of the object, so nothing here deletes it.
testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

constexpr const char* main_font = "-misc-fixed-medium-r-normal--13-*";

// The other fields keep their defaults; the radius serves as a tag that tells styles of equal name
// apart.
Style named(const char* name, int32_t radius) {
  Style style;
  style.name = name;
  style.radius = radius;
  return style;
}

TEST(StyleRegistry, FindStyleByNameElseCurrentElseFirst) {
  StyleRegistry registry;
  registry.styles = {named("default", 1), named("dark", 2), named("dark", 3)};
  registry.current = 1;
  // Radius 1 means "default" came back, 2 the first "dark", 3 the second. Three entries make 0 to
  // 2 the valid indexes, so 3 and -1 both fall back to entry 0. A match by name leaves current
  // alone.
  struct Case {
    const char* name;
    int current_before;
    int32_t radius;
    int current_after;
  } cases[] = {
      {"dark", 0, 2, 0},  // the first of two with that name
      {"default", 1, 1, 1},
      {"Dark", 1, 2, 1},  // names are compared byte for byte: not found, the current one
      {"nosuch", 1, 2, 1},
      {"", 1, 2, 1},  // no name: the current one
      {"", 3, 1, 0},  // current out of range: the first, and current is reset
      {"nosuch", -1, 1, 0},
  };
  for (const Case& c : cases) {
    registry.current = c.current_before;
    // The lookup can write current, so it has to run before current is checked.
    EXPECT_EQ(registry.find_style(c.name).radius, c.radius)
        << c.name << " with current " << c.current_before;
    EXPECT_EQ(registry.current, c.current_after) << c.name << " with current " << c.current_before;
  }
}

TEST(StyleRegistry, EmptyRegistryGivesBlankStyle) {
  StyleRegistry registry;
  // No index is valid in an empty list, and there is no first style to fall back on either.
  registry.current = 4;
  Style blank = registry.find_style("default");
  EXPECT_EQ(blank.fill_pixel, 0u);
  EXPECT_EQ(blank.text_pixel, 0u);
  EXPECT_EQ(blank.text_rgb, (Rgb{0, 0, 0}));
  EXPECT_FALSE(blank.has_rgb);
  EXPECT_EQ(blank.radius, 0);
  // The one numeric default checked here that is not zero.
  EXPECT_EQ(blank.border_width, 1);
  EXPECT_EQ(blank.font, nullptr);
  EXPECT_EQ(blank.name, "");
}

TEST(StyleRegistry, FallbackMessageNamesEveryFontTried) {
  EXPECT_EQ(font_fallback_message(""), "Failed to load any font (tried: fixed, helvetica)\n");
  EXPECT_EQ(font_fallback_message("-x-nosuch-*"),
            "Failed to load any font (tried: -x-nosuch-*, fixed, helvetica)\n");
}

struct StyleRegistryOnServer : testing::Test {
  StyleRegistry registry;
  void SetUp() override {
    registry.display = test_display();
    // A fatal failure in SetUp skips the test body, and it also keeps DefaultScreen from reading
    // through a null display.
    ASSERT_NE(registry.display, nullptr);
    registry.screen = DefaultScreen(registry.display);
  }
};

TEST_F(StyleRegistryOnServer, AddStyleAllocatesColoursAndLoadsFont) {
  testing::internal::CaptureStdout();
  registry.add_style("default", {225, 225, 225}, {120, 120, 120}, {60, 60, 60}, {20, 20, 20}, 6, 1,
                     main_font);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_EQ(registry.styles.size(), 1u);
  const Style& s = registry.styles[0];
  EXPECT_EQ(s.name, "default");
  // The 24-bit TrueColor screen of the test server: the pixel is the colour.
  EXPECT_EQ(s.fill_pixel, 0xE1E1E1u);
  // 120 is 0x78, repeated for red, green and blue.
  EXPECT_EQ(s.active_pixel, 0x787878u);
  EXPECT_EQ(s.border_pixel, 0x3C3C3Cu);
  EXPECT_EQ(s.text_pixel, 0x141414u);
  EXPECT_EQ(s.fill_rgb, (Rgb{225, 225, 225}));
  EXPECT_EQ(s.text_rgb, (Rgb{20, 20, 20}));
  EXPECT_TRUE(s.has_rgb);
  EXPECT_EQ(s.radius, 6);
  EXPECT_EQ(s.border_width, 1);
  ASSERT_NE(s.font, nullptr);
  // 13 is the pixel size field of main_font, so this shows that the named font was loaded.
  EXPECT_EQ(s.font->ascent + s.font->descent, 13);
}

TEST_F(StyleRegistryOnServer, StylesNamingOneFontShareIt) {
  registry.add_style("default", {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, 6, 1, main_font);
  registry.add_style("dark", {5, 5, 5}, {6, 6, 6}, {7, 7, 7}, {8, 8, 8}, 6, 1, main_font);
  ASSERT_EQ(registry.styles.size(), 2u);
  EXPECT_EQ(registry.styles[0].font, registry.styles[1].font);
  EXPECT_EQ(registry.find_style("dark").fill_pixel, 0x050505u);
}

TEST_F(StyleRegistryOnServer, UnknownFontFallsBackToFixedSilently) {
  for (const char* font_name : {"-nobody-nosuchfont-medium-r-normal--13-*", ""}) {
    testing::internal::CaptureStdout();
    registry.add_style(font_name, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, 6, 1, font_name);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << font_name;
    ASSERT_FALSE(registry.styles.empty());
    // The same pointer as the cache's own entry for "fixed" proves which fallback was taken.
    EXPECT_EQ(registry.styles.back().font, load_font_cached(registry.display, "fixed"))
        << font_name;
  }
  EXPECT_EQ(registry.styles.size(), 2u);
}

TEST_F(StyleRegistryOnServer, ClearDropsTheStylesButKeepsTheFonts) {
  registry.add_style("default", {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, 6, 1, main_font);
  // Saved now because clear() destroys the style that holds the pointer.
  XFontStruct* font = registry.styles[0].font;
  registry.clear();
  EXPECT_TRUE(registry.styles.empty());
  EXPECT_EQ(registry.find_style("default").font, nullptr);
  EXPECT_EQ(load_font_cached(registry.display, main_font), font);
}

}  // namespace
