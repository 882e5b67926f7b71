/*
 * Checks a label in two stages: first line splitting, marker rewriting and padding, worked out
 * with a blank style and no server, then placement and drawing in a real X window. The server
 * tests share one window and one style, made once for the suite and stored in process-wide
 * handles. They draw a label, read the window back as a picture and count the pixels of one colour
 * in a rectangle, often against the count for the whole window, so that ink in the wrong place
 * fails as well.
 */
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include "widgets/label.h"

#include <X11/Xlib.h>

#include <cstdlib>

#include "frame/look_settings.h"
#include "render/text_width.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_display.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_probe.h"
#include "tests/support/xvfb_environment.h"
#include "widgets/toolkit_window.h"

namespace {

// googletest takes ownership of the environment, so nothing here deletes it. Registering it while
// globals are initialised puts its set-up ahead of the first test.
testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

constexpr int label_height = 22;  // as in the window
constexpr uint32_t white = 0xFFFFFF;
// Has to match the {20, 20, 20} passed to add_style in the suite's set-up (20 is 0x14); with only
// one of them changed, the counts would look for a colour that is not drawn.
constexpr uint32_t text_colour = 0x141414;  // the "default" style without a theme
constexpr uint32_t insensitive_colour = 0x8C8C8C;
constexpr uint32_t selection_colour = 0xA0BEE6;

// Layout rules that need no server: a style without a font measures 8 pixels a byte.
TEST(LabelLayout, MnemonicMarkersRewritten) {
  struct Case {
    const char* text;
    bool mnemonic;
    // Markers are read from left to right: in "a&&&b" the first two give one literal "&" and the
    // third is dropped as the marker of "b", leaving "a&b". A lone "&" at the end is dropped too,
    // and with mnemonic off the text stays as it is.
    const char* line;
  } cases[] = {
      {"&File", true, "File"},
      {"Save && quit", true, "Save & quit"},
      {"end&", true, "end"},
      {"a&&&b", true, "a&b"},
      {"&&&&", true, "&&"},
      {"", true, ""},
      {"&File && end&", false, "&File && end&"},
  };
  const Style no_font;
  for (const Case& c : cases) {
    Label label(c.text, 0, 0, 300, label_height);
    label.mnemonic = c.mnemonic;
    EXPECT_EQ(label.layout_lines(no_font), std::vector<std::string>{c.line}) << c.text;
  }
}

TEST(LabelLayout, WrapBreaksAtSpacesToFitThePaddedWidth) {
  // 60 wide less 2 + 2 padding leaves 56 pixels: seven bytes.
  struct Case {
    const char* text;
    // The space at a break belongs to neither line. "a b c d" is seven bytes, 56 pixels, and fits;
    // with " e" it would be nine bytes, 72 pixels, so "e" starts the next line.
    std::vector<std::string> lines;
  } cases[] = {
      {"abc def", {"abc def"}},  // 56 fits exactly
      {"abc defg", {"abc", "defg"}},
      {"averyverylongword", {"averyverylongword"}},  // never broken inside a word
      {"a b c d e f", {"a b c d", "e f"}},
      {"a  b", {"a  b"}},  // two spaces: an empty word in between
      {"", {""}},
  };
  const Style no_font;
  for (const Case& c : cases) {
    Label label(c.text, 0, 0, 60, label_height);
    label.wrap = true;
    EXPECT_EQ(label.layout_lines(no_font), c.lines) << c.text;
  }
}

// The rounded look on (as any theme sets it) for one test, restored afterwards.
struct RoundedLook {
  // Copied before the constructor body switches the look on, because members are initialised
  // first; the destructor can therefore put back the whole earlier setting.
  RoundedStyle saved = rounded_style;
  ScopedEnv variable{"QUILLKIT_ROUNDED", nullptr};
  RoundedLook() { rounded_style.enabled = true; }
  ~RoundedLook() { rounded_style = saved; }
};

TEST(LabelLayout, PaddingTwoSquareFourteenRounded) {
  const Style no_font;
  EXPECT_EQ(label_padding(no_font), 2);
  RoundedLook rounded;
  EXPECT_EQ(label_padding(no_font), 14);  // round(16 x 0.9)
  // The variable overrides the enabled flag, which is still true here, and the change shows in the
  // very next call, so the padding must not be cached.
  rounded.variable.set("off");
  EXPECT_EQ(label_padding(no_font), 2);
}

// Drawing into a window of the test's own, set up as the main window's handles would be.
struct LabelOnServer : testing::Test {
  static void SetUpTestSuite() {
    display = test_display();
    ASSERT_NE(display, nullptr);
    install_counting_x_error_handler();
    const int screen = DefaultScreen(display);
    main_window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 400, 100, 0,
                                      BlackPixel(display, screen), WhitePixel(display, screen));
    XMapWindow(display, main_window);
    // Drawing into a window that is not yet viewable is lost, so the suite waits for the server to
    // show it before any test draws.
    ASSERT_TRUE(wait_until([] { return window_viewable(display, main_window); }));
    default_gc = DefaultGC(display, screen);
    style_registry.display = display;
    style_registry.window = main_window;
    style_registry.screen = screen;
    style_registry.gc = default_gc;
    style_registry.add_style("default", {225, 225, 225}, {120, 120, 120}, {60, 60, 60},
                             {20, 20, 20}, 6, 1, "-misc-fixed-medium-r-normal--13-*");
    ASSERT_EQ(style_registry.styles.size(), 1u);
  }

  // The handles are the program's process-wide ones: the next suite finds them as it would.
  static void TearDownTestSuite() {
    style_registry = StyleRegistry{};
    if (main_window) XDestroyWindow(display, main_window);
    XSync(display, False);
    main_window = 0;
    default_gc = nullptr;
    display = nullptr;
  }

  // The window outlives each test, so the last test's ink is wiped before the next one counts
  // pixels.
  void SetUp() override { XClearWindow(display, main_window); }

  Style style() { return style_registry.find_style(""); }
  // Does not clear first: a second label drawn in the same test lands on top of the first.
  Capture drawn(Label& label) {
    label.draw();
    XSync(display, False);
    return capture_window(display, main_window);
  }
};

TEST_F(LabelOnServer, OneLineCentredVerticallyAtLeftPadding) {
  Label label("PID:", 20, 17, 115, label_height);
  ASSERT_EQ(style().font->ascent + style().font->descent, 13);
  std::vector<LabelLine> lines = label.place_lines(style());
  ASSERT_EQ(lines.size(), 1u);
  // The 13-pixel font gets one pixel more above and below, and (22 - 15) / 2 rounds down to 3.
  EXPECT_EQ(lines[0].top, 17 + 3);  // a 15-pixel line in 22
  EXPECT_EQ(lines[0].x, 20 + 2);

  Capture c = drawn(label);
  const int w = text_width(style().font, "PID:");
  const int ink = c.count(text_colour, 22, 20, w, 15);
  EXPECT_GT(ink, 10);                                    // legible: a fair amount of ink
  EXPECT_EQ(c.count(text_colour, 0, 0, 400, 100), ink);  // and none outside the line box
}

TEST_F(LabelOnServer, RoundedPaddingFourteenWithThirteenPixelFont) {
  {
    RoundedLook rounded;
    EXPECT_EQ(label_padding(style()), 14);
    Label label("PID:", 20, 17, 115, label_height);
    EXPECT_EQ(label.place_lines(style())[0].x, 20 + 14);
  }
  // The look ended with the block above, so this also checks that the square padding is back.
  EXPECT_EQ(label_padding(style()), 2);
}

TEST_F(LabelOnServer, TwoLinesInTwentyTwoPixelsDrawOnlyTheFirst) {
  // Each word fits the 36 padded pixels, both do not.
  Label label("aaaa bbbb", 20, 40, 40, label_height);
  label.wrap = true;
  ASSERT_EQ(label.layout_lines(style()).size(), 2u);
  std::vector<LabelLine> lines = label.place_lines(style());
  ASSERT_EQ(lines.size(), 1u);
  // Both lines are centred as one block: (22 - 30) / 2 = -4. The first is kept although it starts
  // above the label; the second would run from 51 to 66, past the label's bottom at 62, and is
  // left out.
  EXPECT_EQ(lines[0].top, 40 - 4);
  EXPECT_EQ(lines[0].text, "aaaa");

  Capture c = drawn(label);
  EXPECT_GT(c.count(text_colour, 20, 36, 40, 15), 0);
  EXPECT_EQ(c.count(text_colour, 0, 51, 400, 49), 0);  // nothing of "bbbb"
}

TEST_F(LabelOnServer, HorizontalAlignmentWithinPaddedWidth) {
  Label right("ab", 10, 10, 100, label_height);
  right.h_align = 1.0;
  const int w = text_width(style().font, "ab");
  EXPECT_EQ(right.place_lines(style())[0].x, 10 + 100 - 2 - w);
  Label centred("ab", 10, 10, 100, label_height);
  centred.h_align = 0.5;
  // 96 is the width of 100 less the 2-pixel padding on both sides.
  EXPECT_EQ(centred.place_lines(style())[0].x, 10 + 2 + (96 - w) / 2);
  Label too_wide("a line much wider than its label", 10, 10, 50, label_height);
  too_wide.h_align = 1.0;
  // A text wider than the label has no room to move, so it starts at the left padding whatever the
  // alignment, and its beginning stays visible.
  EXPECT_EQ(too_wide.place_lines(style())[0].x, 12);
}

TEST_F(LabelOnServer, EmptyOrHiddenDrawsNothing) {
  Label empty("", 20, 10, 200, label_height);
  EXPECT_EQ(drawn(empty).count(white, 0, 0, 400, 100), 400 * 100);
  Label hidden("hidden", 20, 10, 200, label_height);
  hidden.visible = false;
  EXPECT_EQ(drawn(hidden).count(white, 0, 0, 400, 100), 400 * 100);
}

TEST_F(LabelOnServer, InsensitiveTextInItsOwnColour) {
  Label label("Samples:", 20, 10, 200, label_height);
  label.sensitive = false;
  Capture c = drawn(label);
  EXPECT_EQ(c.count(text_colour, 0, 0, 400, 100), 0);
  EXPECT_GT(c.count(insensitive_colour, 20, 10, 200, 22), 10);
}

TEST_F(LabelOnServer, SelectionHighlightUnderSelectedBytes) {
  Label label("abcdef", 20, 10, 200, label_height);
  label.selectable = true;
  label.sel_start = 0;
  label.sel_end = 3;
  const LabelLine line = label.place_lines(style())[0];
  const int w3 = text_width(style().font, "abc");
  Capture c = drawn(label);
  // The highlight covers the font's 13 rows, without the line's extra pixel above and below.
  // Glyphs are drawn over it, so its exact pixel count depends on their shapes and only "more than
  // none" is asked.
  const int highlight = c.count(selection_colour, line.x, line.top + 1, w3, 13);
  EXPECT_GT(highlight, 0);
  EXPECT_EQ(c.count(selection_colour, 0, 0, 400, 100), highlight);  // nothing beyond "abc"
  EXPECT_EQ(c.count(white, line.x, line.top + 1, w3, 13), 0);       // the box is filled
}

TEST_F(LabelOnServer, SelectionSkippedOnWrappedLabelAndClampedToText) {
  Label wrapped("aaaa bbbb", 20, 10, 40, label_height);
  wrapped.wrap = true;
  wrapped.v_align = 0.0;
  wrapped.selectable = true;
  wrapped.sel_start = 0;
  wrapped.sel_end = 3;
  // The range 0 to 3 lies wholly within the first line, "aaaa", so it is the wrapping that
  // suppresses the highlight.
  EXPECT_EQ(drawn(wrapped).count(selection_colour, 0, 0, 400, 100), 0);

  // The second label sits at the same place, so the first one's text has to go before it is drawn.
  XClearWindow(display, main_window);
  // A range past the end of the text stops at the end.
  Label beyond("abc", 20, 10, 200, label_height);
  beyond.selectable = true;
  beyond.sel_start = 1;
  beyond.sel_end = 50;
  const LabelLine line = beyond.place_lines(style())[0];
  // The highlight starts after the unselected "a", so its left edge is the line's x plus this
  // width.
  const int w1 = text_width(style().font, "a");
  const int w2 = text_width(style().font, "bc");
  Capture c = drawn(beyond);
  const int highlight = c.count(selection_colour, line.x + w1, line.top + 1, w2, 13);
  EXPECT_GT(highlight, 0);
  EXPECT_EQ(c.count(selection_colour, 0, 0, 400, 100), highlight);
}

}  // namespace
