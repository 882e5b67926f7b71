// Per-byte advances against the server's own measure: summed, they give what XTextWidth gives
// for the whole text, in a fixed font and in a proportional one where the server has it.
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include "render/byte_advances.h"

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "render/font_cache.h"
#include "tests/support/test_display.h"
#include "tests/support/xvfb_environment.h"

namespace {

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// Every byte value once, then printable ASCII again.
std::string all_bytes() {
  std::string text;
  for (int b = 1; b < 256; ++b) text += static_cast<char>(b);
  for (int b = 0x20; b < 0x7F; ++b) text += static_cast<char>(b);
  return text;
}

TEST(ByteAdvances, EdgesAreTheServersPrefixWidths) {
  Display* display = test_display();
  ASSERT_NE(display, nullptr);
  int checked = 0;
  for (const char* name : {"-misc-fixed-medium-r-normal--13-*", "fixed", "helvetica", "*-r-*"}) {
    XFontStruct* font = load_font_cached(display, name);
    if (font == nullptr) continue;
    const std::string text = all_bytes();
    const ByteAdvances advances(font);
    const std::vector<int> edges = glyph_edges(advances, text);
    ASSERT_EQ(edges.size(), text.size() + 1);
    for (size_t n = 0; n <= text.size(); ++n)
      ASSERT_EQ(edges[n], XTextWidth(font, text.data(), static_cast<int>(n))) << name << " " << n;
    EXPECT_EQ(advances.prefix(text, 40), edges[40]);
    EXPECT_EQ(advances.prefix(text, 100000), edges.back());
    EXPECT_EQ(advances.prefix(text, -1), 0);
    ++checked;
  }
  EXPECT_GT(checked, 0) << "no font at all on the test server";
}

TEST(ByteAdvances, WithoutAFontEveryByteIsEightPixels) {
  const ByteAdvances advances(nullptr);
  EXPECT_EQ(glyph_edges(advances, "abc"), (std::vector<int>{0, 8, 16, 24}));
  EXPECT_EQ(advances.prefix("abc", 2), 16);
  EXPECT_EQ(glyph_edges(advances, ""), (std::vector<int>{0}));
}

}  // namespace
