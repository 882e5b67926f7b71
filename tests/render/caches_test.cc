/*
 * Exercises the font, colour and text width caches against an X server, and the two ways of
 * cutting text that rest on those widths. The caches are shared by the whole process and outlive a
 * test, so the tests either compare sizes before and after or clear a cache first. Without a font
 * a byte counts as 8 pixels, which lets the cutting rules be checked with plain arithmetic and no
 * display. The last test opens further connections and checks that releasing one removes what was
 * cached for it.
 */
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include "render/colour_cache.h"
#include "render/display_caches.h"
#include "render/elide_text.h"
#include "render/font_cache.h"
#include "render/text_width.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_display.h"
#include "tests/support/x_probe.h"
#include "tests/support/xvfb_environment.h"

namespace {

// Registered during static initialisation, so that its set-up runs before the first test.
// Googletest takes ownership of the object and deletes it.
testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

constexpr const char* main_font = "-misc-fixed-medium-r-normal--13-*";

struct Caches : testing::Test {
  Display* display = nullptr;
  // Members are built before SetUp runs, so the switch is dealt with before a test touches a
  // cache. With caching off, the tests that count entries would fail.
  ScopedEnv caching_on{"QUILLKIT_NO_CACHE", nullptr};
  void SetUp() override {
    display = test_display();
    // A fatal failure in SetUp keeps the test body from running with a null display.
    ASSERT_NE(display, nullptr);
  }
};

TEST_F(Caches, FontLoadedOnceAndShared) {
  XFontStruct* first = load_font_cached(display, main_font);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->ascent + first->descent, 13);
  EXPECT_EQ(load_font_cached(display, main_font), first);
  EXPECT_EQ(font_cache().fonts.count({display, main_font}), 1u);
}

// The missing font is asked for twice, so that a failure stored by the first call would show up in
// the second or in the size.
TEST_F(Caches, FontFailuresAndEmptyNamesAreNotRemembered) {
  const size_t before = font_cache().fonts.size();
  EXPECT_EQ(load_font_cached(display, ""), nullptr);
  EXPECT_EQ(load_font_cached(display, "-nobody-nosuchfont-medium-r-normal--13-*"), nullptr);
  EXPECT_EQ(load_font_cached(display, "-nobody-nosuchfont-medium-r-normal--13-*"), nullptr);
  EXPECT_EQ(font_cache().fonts.size(), before);
}

// The eight bits become the high byte of X's sixteen-bit channel and the low byte stays zero, so
// 255 gives 0xFF00 and not 0xFFFF.
TEST_F(Caches, ColourRequestIsEightBitValueTimes256) {
  XColor white = colour_request(255, 255, 255);
  EXPECT_EQ(white.red, 0xFF00);
  EXPECT_EQ(white.green, 0xFF00);
  EXPECT_EQ(white.blue, 0xFF00);
  EXPECT_EQ(white.flags, DoRed | DoGreen | DoBlue);
  XColor mixed = colour_request(0x12, 0x34, 0x56);
  EXPECT_EQ(mixed.red, 0x1200);
  EXPECT_EQ(mixed.green, 0x3400);
  EXPECT_EQ(mixed.blue, 0x5600);
}

TEST_F(Caches, ColourPixelAllocatesTheColourOnce) {
  const int screen = DefaultScreen(display);
  unsigned long white = colour_pixel(display, screen, 255, 255, 255);
  XColor allocated{};
  allocated.pixel = white;
  // Asks the server what the pixel really shows. Only the high bytes are compared, because the
  // server may return a low byte other than the one requested.
  XQueryColor(display, DefaultColormap(display, screen), &allocated);
  EXPECT_EQ(allocated.red >> 8, 0xFF);
  EXPECT_EQ(allocated.green >> 8, 0xFF);
  EXPECT_EQ(allocated.blue >> 8, 0xFF);

  EXPECT_EQ(rgb_pixel(display, screen, {0x12, 0x34, 0x56}),
            0x123456u);  // the 24-bit TrueColor screen
  const size_t entries = colour_cache().pixels.size();
  EXPECT_EQ(rgb_pixel(display, screen, {0x12, 0x34, 0x56}), 0x123456u);
  EXPECT_EQ(colour_cache().pixels.size(), entries);
  // The key holds the requested colour packed as red, green, blue. It equals the pixel value here
  // only because of this screen's layout.
  EXPECT_EQ(colour_cache().pixels.count({display, screen, 0x123456u}), 1u);
}

TEST(TextWidth, WithoutFontEachByteIsEightPixels) {
  const size_t cached = text_width_cache().widths.size();
  EXPECT_EQ(text_width(nullptr, "abc"), 24);
  EXPECT_EQ(text_width(nullptr, ""), 0);
  // The explicit length keeps the zero byte in the string. It is measured like any other byte, so
  // three bytes give 24.
  EXPECT_EQ(text_width(nullptr, std::string("a\0b", 3)), 24);
  EXPECT_EQ(text_width_cache().widths.size(), cached);
}

// The zero byte separates the two parts: without it, font 1 with "23abc" and font 123 with "abc"
// would share a key. The id is written in digits, so the first zero byte ends it even if the text
// holds more.
TEST(TextWidth, KeyIsFontIdZeroByteText) {
  EXPECT_EQ(text_width_key(123, "abc"), std::string("123\0abc", 7));
  EXPECT_EQ(text_width_key(0, ""), std::string("0\0", 2));
}

TEST_F(Caches, TextWidthMatchesServerFontAndIsRemembered) {
  XFontStruct* font = load_font_cached(display, main_font);
  ASSERT_NE(font, nullptr);
  // Cleared so that the exact counts below do not depend on which tests ran earlier.
  text_width_cache().widths.clear();
  const int cell = XTextWidth(font, "0", 1);  // a fixed-width font
  EXPECT_EQ(text_width(font, "Record"), XTextWidth(font, "Record", 6));
  EXPECT_EQ(text_width(font, "Record"), 6 * cell);
  EXPECT_EQ(text_width_cache().widths.size(), 1u);
  EXPECT_EQ(text_width_cache().widths.at(text_width_key(font->fid, "Record")), 6 * cell);

  XFontStruct* other = load_font_cached(display, "fixed");
  ASSERT_NE(other, nullptr);
  // Both names may lead to the same font id, and then the width is rightly shared. A second entry
  // is expected only when the ids differ.
  if (other->fid != font->fid) {
    text_width(other, "Record");
    EXPECT_EQ(text_width_cache().widths.size(), 2u);
  }
}

TEST_F(Caches, TextWidthCacheEmptiedOncePast8192Entries) {
  XFontStruct* font = load_font_cached(display, main_font);
  ASSERT_NE(font, nullptr);
  text_width_cache().widths.clear();
  // The texts "0" to "8192" are 8193 different keys. When the last arrives the cache holds 8192,
  // which is the limit but not past it.
  for (int i = 0; i < 8193; ++i) text_width(font, std::to_string(i));
  EXPECT_EQ(text_width_cache().widths.size(),
            8193u);       // full, but not yet past the limit when the last came
  text_width(font, "0");  // a hit changes nothing
  EXPECT_EQ(text_width_cache().widths.size(), 8193u);
  // A new text finds 8193 entries held, so the cache is emptied first and this width is then
  // stored alone.
  EXPECT_EQ(text_width(font, "one more"), 8 * XTextWidth(font, "0", 1));
  EXPECT_EQ(text_width_cache().widths.size(), 1u);
}

TEST(ElideText, CutsBytesToTheWidth) {
  const Style no_font;  // 8 pixels per byte; "..." is 24
  // Once the text is too wide, the dots are taken off the width and whole bytes fill the rest: at
  // 39, 39 - 24 = 15 leaves room for one byte. Below 24 the dots are dropped, and 23 holds two
  // bytes.
  struct Case {
    const char* text;
    int max_width;
    const char* expected;
  } cases[] = {
      {"hello", 0, ""},        {"hello", -5, ""},     {"hello", 40, "hello"},  // fits exactly
      {"hello", 100, "hello"}, {"hello", 23, "he"},    // narrower than "...": a head alone
      {"hello", 7, ""},        {"hello", 39, "h..."},  // 32 fits, 40 does not
      {"hello", 32, "h..."},   {"hello", 24, "..."},   // every byte gone
      {"hello", 31, "..."},    {"", 10, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(elide_text(no_font, c.text, c.max_width), c.expected)
        << c.text << " in " << c.max_width;
}

// A line of running text cut for "…", which takes one cell (8 pixels without a font).
TEST(FitLine, KeepsWhatFitsWithRoomForTheEllipsisAndNoBlankBeforeIt) {
  // The head never includes the ellipsis; the flag reports that one is due. A false flag does not
  // mean the text is whole, since it is also false when there is no room for the mark.
  struct Case {
    const char* text;
    int max_width;
    const char* head;
    bool elided;
  } cases[] = {
      {"hello", 40, "hello", false},  // fits exactly
      {"hello", 39, "hel", true},     // 24 + the ellipsis' 8; 32 + 8 does not fit
      {"hello", 32, "hel", true},
      {"hello", 31, "he", true},
      {"hello world", 56, "hello", true},  // "hello " and the ellipsis: the blank goes
      {"hello", 8, "", true},              // the ellipsis alone
      {"hello", 7, "", false},             // narrower than the ellipsis: as much as fits, no mark
      {"hello", 0, "", false},
      {"", 10, "", false},
  };
  for (const Case& c : cases) {
    const FittedLine fitted = fit_line(nullptr, c.text, c.max_width);
    EXPECT_EQ(fitted.head, c.head) << c.text << " in " << c.max_width;
    EXPECT_EQ(fitted.elided, c.elided) << c.text << " in " << c.max_width;
  }
}

TEST_F(Caches, TheEllipsisTakesOneCellOfAFixedFont) {
  const XFontStruct* font = load_font_cached(display, main_font);
  ASSERT_NE(font, nullptr);
  const int cell = XTextWidth(const_cast<XFontStruct*>(font), "0", 1);
  EXPECT_EQ(ellipsis_width(font), cell);
  // Ten cells less one for the ellipsis leave nine bytes, "Show exam".
  const FittedLine fitted = fit_line(font, "Show example data", 10 * cell);
  EXPECT_EQ(fitted.head, "Show exam");
  EXPECT_TRUE(fitted.elided);
}

TEST_F(Caches, ElideTextMeasuresWithTheStyleFont) {
  Style style;
  style.font = load_font_cached(display, main_font);
  ASSERT_NE(style.font, nullptr);
  const int cell = XTextWidth(style.font, "0", 1);  // a fixed-width font
  EXPECT_EQ(elide_text(style, "Show example data", 17 * cell), "Show example data");
  // One pixel short of ten cells, less three for the dots, leaves just under seven, so six bytes
  // remain.
  EXPECT_EQ(elide_text(style, "Show example data", 10 * cell - 1), "Show e...");
  EXPECT_EQ(elide_text(style, "Show example data", 3 * cell - 1), "Sh");
}

// A window closes its connection and the next one opened may get the same Display* and the same
// font ids; nothing of the first may be found by the second.
TEST_F(Caches, NothingOfAClosedDisplayIsFoundAgain) {
  // Xlib's default handler ends the program on a protocol error; counting instead lets the test go
  // on and compare totals.
  install_counting_x_error_handler();
  const int errors_before = x_error_count();
  // Several rounds give a new connection the chance to get the address and font ids of the one
  // just closed.
  for (int round = 0; round < 3; ++round) {
    Display* connection = XOpenDisplay(nullptr);
    ASSERT_NE(connection, nullptr);
    const int screen = DefaultScreen(connection);
    XFontStruct* font = load_font_cached(connection, main_font);
    ASSERT_NE(font, nullptr);
    colour_pixel(connection, screen, 1, 2, 3);
    text_width(font, "Record");
    // Used the way a widget uses it: a font the server does not know is a BadFont here.
    Pixmap target = XCreatePixmap(connection, DefaultRootWindow(connection), 40, 20,
                                  DefaultDepth(connection, screen));
    GC gc = XCreateGC(connection, target, 0, nullptr);
    XSetFont(connection, gc, font->fid);
    XDrawString(connection, target, gc, 0, 15, "Record", 6);
    XFreeGC(connection, gc);
    XFreePixmap(connection, target);
    // Xlib buffers requests and errors come back later. Waiting here makes the server handle the
    // drawing, so a bad font id is counted before the connection goes.
    XSync(connection, False);

    // Released while the connection is still open; after the close the pointer serves at most as a
    // key.
    release_display_caches(connection);
    EXPECT_EQ(font_cache().fonts.count({connection, main_font}), 0u);
    EXPECT_EQ(colour_cache().pixels.count({connection, screen, 0x010203u}), 0u);
    // Width keys hold a font id but no display, so the entries of one connection cannot be picked
    // out and the whole cache has to go.
    EXPECT_TRUE(text_width_cache().widths.empty());
    XCloseDisplay(connection);
  }
  EXPECT_EQ(x_error_count(), errors_before);
  // The test's own connection keeps what it holds.
  EXPECT_NE(load_font_cached(display, main_font), nullptr);
  EXPECT_EQ(font_cache().fonts.count({display, main_font}), 1u);
}

}  // namespace
