// The text view as a state machine: wrapping into display lines, the caret under keys and
// pointer, scrolling by lines and pages, and editing, measured both with the program's 7-pixel
// core font on the test server and with 8 pixels a byte. Then what the view draws.
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include "widgets/text_view.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/text_width.h"
#include "tests/support/xvfb_environment.h"
#include "tests/widgets/widget_window.h"

namespace {

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

struct Metric {
  const char* name;
  bool font;
};

// Either the blank style of an empty registry (no font: 8 pixels a byte, lines 16 high) or the
// program's style with the 7-pixel font (lines 17 high).
struct WithMetric : testing::TestWithParam<Metric> {
  StyleRegistry no_styles;
  StyleRegistry* registry() {
    if (!GetParam().font) return &no_styles;
    EXPECT_TRUE(open_widget_window());
    return &style_registry;
  }
  bool font() const { return GetParam().font; }
};

std::string metric_name(const testing::TestParamInfo<Metric>& info) { return info.param.name; }
const auto metrics = testing::Values(Metric{"NoFont", false}, Metric{"FixedFont", true});

std::string numbered_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// A view 100 wide: 100 - (2 x 6 + 4) = 84 usable pixels, 10 bytes at 8 pixels, 12 at 7.
struct WrapCase {
  const char* text;
  bool wrap;
  std::vector<LineSpan> lines_8px, lines_font;
};

const WrapCase wrap_cases[] = {
    {"", true, {{0, 0}}, {{0, 0}}},
    {"abc\n", true, {{0, 3}, {4, 0}}, {{0, 3}, {4, 0}}},
    {"ab\n\ncd", true, {{0, 2}, {3, 0}, {4, 2}}, {{0, 2}, {3, 0}, {4, 2}}},
    {"abcdefghij", true, {{0, 10}}, {{0, 10}}},                       // 80 and 70 pixels fit
    {"hello world foo", true, {{0, 6}, {6, 9}}, {{0, 12}, {12, 3}}},  // the space ends the line
    {"aaaa bbbb cccc dddd", true, {{0, 10}, {10, 9}}, {{0, 10}, {10, 9}}},
    {"abcdefghijklmnop", true, {{0, 10}, {10, 6}}, {{0, 12}, {12, 4}}},  // a word is cut
    {"abcdefghijklmnopqrst", true, {{0, 10}, {10, 10}}, {{0, 12}, {12, 8}}},
    {"ab cdefghijklmnopqrst", true, {{0, 3}, {3, 10}, {13, 8}}, {{0, 3}, {3, 12}, {15, 6}}},
    {"hello world foo bar baz\nqux", false, {{0, 23}, {24, 3}}, {{0, 23}, {24, 3}}},
};

struct TextViewWrap : WithMetric {};

TEST_P(TextViewWrap, DisplayLinesOfLogicalLines) {
  StyleRegistry* styles = registry();
  for (const WrapCase& c : wrap_cases) {
    TextView view(c.text, 0, 0, 100, 200);
    view.styles = styles;
    view.wrap = c.wrap;
    const Style style = styles->find_style("");
    EXPECT_EQ(view.wrap_lines(style), font() ? c.lines_font : c.lines_8px) << c.text;
  }
}

INSTANTIATE_TEST_SUITE_P(Metrics, TextViewWrap, metrics, metric_name);

TEST(TextViewLayout, UsableWidthAndVisibleLinesByLook) {
  const Style no_font;
  TextView view("", 20, 212, 720, 296);
  EXPECT_EQ(view.padding_px(), 6);
  view.text = std::string(88, 'a');  // 704 pixels: fits the square look's 720 - 16
  EXPECT_EQ(view.wrap_lines(no_font).size(), 1u);
  view.text += 'a';
  EXPECT_EQ(view.wrap_lines(no_font).size(), 2u);
  EXPECT_EQ(view.visible_line_count(no_font), (296 - 12) / 16);

  RoundedLook on;
  EXPECT_EQ(view.padding_px(), 14);
  view.text = std::string(86, 'a');  // 688 = 720 - (28 + 4)
  EXPECT_EQ(view.wrap_lines(no_font).size(), 1u);
  view.text += 'a';
  EXPECT_EQ(view.wrap_lines(no_font).size(), 2u);
  // Above and below the lines only the square padding: the corners leave the lines clear.
  EXPECT_EQ(view.padding_top_px(), 6);
  EXPECT_EQ(view.visible_line_count(no_font), (296 - 12) / 16);
  view.padding = 20;  // the larger of the two
  EXPECT_EQ(view.padding_px(), 20);
}

TEST(TextViewLayout, NarrowViewNeitherWrapsNorShowsFewerThanOneLine) {
  const Style no_font;
  TextView view("abcdefghijklmnop qrst", 0, 0, 26, 20);  // 26 - 16 = 10 usable: no wrapping
  EXPECT_EQ(view.wrap_lines(no_font), (std::vector<LineSpan>{{0, 21}}));
  EXPECT_EQ(view.visible_line_count(no_font), 1);
}

TEST(TextViewLayout, ByteWiderThanTheViewStillMakesALine) {
  ASSERT_TRUE(open_widget_window());
  Style big;
  big.font = XLoadQueryFont(display, "-adobe-helvetica-bold-r-normal--24-*");
  ASSERT_NE(big.font, nullptr) << "xfonts-75dpi is not installed";
  const int w = text_width(big.font, "W");
  TextView view("WWi", 0, 0, 16 + 12, 100);  // 12 usable pixels, narrower than a W
  ASSERT_GT(w, 12);
  EXPECT_EQ(view.wrap_lines(big), (std::vector<LineSpan>{{0, 1}, {1, 1}, {2, 1}}));
  XFreeFont(display, big.font);
}

TEST(TextViewLayout, LineOriginByAlignment) {
  const Style no_font;
  TextView view("", 20, 0, 100, 100);  // 100 - 12 = 88 between the paddings
  struct Case {
    int alignment;
    const char* line;
    int x;
  } cases[] = {
      {0, "abc", 26},           {1, "abc", 26 + (88 - 24) / 2},
      {2, "abc", 26 + 88 - 24}, {-1, "abc", 26 + 88 - 24},
      {1, "aaaaaaaaaaa", 26},   {2, "", 26 + 88},
  };
  for (const Case& c : cases) {
    view.alignment = c.alignment;
    EXPECT_EQ(view.line_origin_x(no_font, c.line), c.x) << c.alignment << " " << c.line;
  }
}

// Keys and presses on the report view's place (720 x 296) or, for wrapping, on a view 100 wide.
struct Step {
  enum Kind { Key, Press } kind;
  KeySym keysym = 0;
  const char* chars = "";
  int row = 0, boundary = 0, dx = 0;  // a press on this visible row, at this byte boundary + dx
  int button = 1;
  bool taken = true;
};

Step key(KeySym keysym, const char* chars = "", bool taken = true) {
  return {Step::Key, keysym, chars, 0, 0, 0, 1, taken};
}
Step type(const char* chars, bool taken = true) {
  return {Step::Key, static_cast<KeySym>(static_cast<unsigned char>(chars[0])), chars, 0, 0, 0, 1,
          taken};
}
Step press(int row, int boundary, int dx = 0, int button = 1, bool taken = true) {
  return {Step::Press, 0, "", row, boundary, dx, button, taken};
}

struct ViewCase {
  const char* name;
  void (*setup)(TextView&);  // text, caret, options; the view starts focused
  std::vector<Step> steps;
  std::string text;
  int caret;
  int top_8px, top_font;  // 17 lines are visible without a font, 16 with it
  int changes;
};

void no_setup(TextView&) {}

const std::string forty = numbered_lines(40);  // 41 display lines
const std::string wrapped = "abcdefghijklmnopqrstuvwxyz\n" + std::string(30, '0');

// clang-format off
const ViewCase view_cases[] = {
    {"home and end stay on the logical line", [](TextView& v) { v.text = "abc\ndef"; v.caret = 5; },
     {key(XK_Home)}, "abc\ndef", 4, 0, 0, 0},
    {"end before a final line feed", [](TextView& v) { v.text = "abc\n"; },
     {key(XK_End)}, "abc\n", 3, 0, 0, 0},
    {"left and right move a byte and stop at the ends", [](TextView& v) { v.text = "a\nb"; },
     {key(XK_Left), key(XK_Right), key(XK_Right), key(XK_Right), key(XK_Right)}, "a\nb", 3, 0, 0, 0},
    {"up keeps the byte column, cut to a shorter line",
     [](TextView& v) { v.text = "ab\nabcdefghijklm"; v.caret = 13; },
     {key(XK_Up)}, "ab\nabcdefghijklm", 2, 0, 0, 0},
    {"down keeps the column from where the caret is",
     [](TextView& v) { v.text = "abcdef\nxy\nlonger line"; v.caret = 4; },
     {key(XK_Down), key(XK_Down)}, "abcdef\nxy\nlonger line", 12, 0, 0, 0},
    {"up on the first line and down on the last stay", [](TextView& v) { v.text = "ab\ncd"; v.caret = 1; },
     {key(XK_Up), key(XK_Down), key(XK_Down)}, "ab\ncd", 4, 0, 0, 0},
    {"up from a wrapped line goes to the logical line before it",
     [](TextView& v) { v.right = v.x + 100; v.text = wrapped; v.caret = 27 + 25; },
     {key(XK_Up)}, wrapped, 25, 0, 0, 0},
    {"page down moves the view, not the caret", [](TextView& v) { v.text = forty; },
     {key(XK_Page_Down)}, forty, 0, 17, 16, 0},
    {"page down stops with the last line at the bottom", [](TextView& v) { v.text = forty; },
     {key(XK_Page_Down), key(XK_Page_Down), key(XK_Page_Down)}, forty, 0, 41 - 17, 41 - 16, 0},
    {"page up never goes above the first line", [](TextView& v) { v.text = forty; },
     {key(XK_Page_Down), key(XK_Page_Up), key(XK_Page_Up)}, forty, 0, 0, 0, 0},
    {"page down on a text that fits stays at 0", [](TextView& v) { v.text = "a\nb\nc"; },
     {key(XK_Page_Down)}, "a\nb\nc", 0, 0, 0, 0},
    {"down past the last visible line scrolls by one",
     [](TextView& v) { v.text = forty; },
     {key(XK_Down), key(XK_Down), key(XK_Down), key(XK_Down), key(XK_Down), key(XK_Down),
      key(XK_Down), key(XK_Down), key(XK_Down), key(XK_Down), key(XK_Down), key(XK_Down),
      key(XK_Down), key(XK_Down), key(XK_Down), key(XK_Down), key(XK_Down), key(XK_Down),
      key(XK_Down), key(XK_Down)}, forty, 9 * 7 + 11 * 8, 20 - 17 + 1, 20 - 16 + 1, 0},
    {"a key that moves the caret brings it back into view", [](TextView& v) { v.text = forty; },
     {key(XK_Page_Down), key(XK_Right)}, forty, 1, 0, 0, 0},
    {"editing keys insert and delete at the caret", [](TextView& v) { v.text = "ab"; v.caret = 1; },
     {type("xy"), key(XK_Return, "\r"), key(XK_Tab, "\t"), key(XK_BackSpace, "\b"),
      key(XK_Delete, "\x7f")}, "axy\n", 4, 0, 0, 5},
    {"keypad enter inserts a line feed too", [](TextView& v) { v.text = "ab"; v.caret = 1; },
     {key(XK_KP_Enter, "\r")}, "a\nb", 2, 0, 0, 1},
    {"backspace at 0 and delete at the end change nothing", [](TextView& v) { v.text = "ab"; },
     {key(XK_BackSpace, "\b"), key(XK_End), key(XK_Delete, "\x7f")}, "ab", 2, 0, 0, 0},
    {"max_length stops insertions", [](TextView& v) { v.max_length = 3; v.text = "ab"; v.caret = 2; },
     {type("cd"), key(XK_Return, "\r"), key(XK_Tab, "\t")}, "abc", 3, 0, 0, 1},
    {"return and tab can be refused", [](TextView& v) { v.accepts_return = false; v.accepts_tab = false; },
     {key(XK_Return, "\r", false), key(XK_Tab, "\t", false)}, "", 0, 0, 0, 0},
    {"typing skips control bytes and refuses a control first byte", no_setup,
     {type("a\x01" "b"), key(XK_Escape, "\x1b", false), key(XK_F1, nullptr, false)}, "ab", 2, 0, 0, 1},
    {"read-only refuses every editing key but moves the caret",
     [](TextView& v) { v.editable = false; v.text = "ab\ncd"; },
     {type("x", false), key(XK_BackSpace, "\b", false), key(XK_Delete, "\x7f", false),
      key(XK_Return, "\r", false), key(XK_Tab, "\t", false), key(XK_Down), key(XK_End)},
     "ab\ncd", 5, 0, 0, 0},
    {"without focus nothing is taken", [](TextView& v) { v.has_focus = false; v.text = "ab"; },
     {key(XK_Right, "", false), press(0, 1, 0, 3, false)}, "ab", 0, 0, 0, 0},
    {"an insensitive view takes nothing", [](TextView& v) { v.sensitive = false; v.text = "ab"; },
     {key(XK_Right, "", false), press(0, 1, 0, 1, false)}, "ab", 0, 0, 0, 0},
    {"a press puts the caret on its row and nearest byte", [](TextView& v) { v.text = "abc\ndefgh"; },
     {press(1, 2), press(1, 2, 5)}, "abc\ndefgh", 4 + 3, 0, 0, 0},
    {"a press below the last line takes the last line", [](TextView& v) { v.text = "abc\ndefgh"; },
     {press(9, 1, -2)}, "abc\ndefgh", 4 + 1, 0, 0, 0},
    {"a press counts rows from the top line and does not scroll",
     [](TextView& v) { v.text = forty; v.top_line = 5; },
     {press(2, 20)}, forty, 7 * 7 + 6, 5, 5, 0},  // the end of "line 8"
    {"pointer button 3 is refused", [](TextView& v) { v.text = "abc"; v.caret = 1; },
     {press(0, 3, 0, 3, false)}, "abc", 1, 0, 0, 0},
    {"a text replaced directly is edited within its bounds",
     [](TextView& v) { v.text = "ab"; v.caret = 10; },
     {key(XK_BackSpace, "\b")}, "a", 1, 0, 0, 1},
};
// clang-format on

struct TextViewMachine : WithMetric {};

TEST_P(TextViewMachine, KeyAndPointerSequences) {
  StyleRegistry* styles = registry();
  const int cell = font() ? 7 : 8;
  const int lh = font() ? 17 : 16;
  for (const ViewCase& c : view_cases) {
    TextView view("", 20, 212, 720, 296);
    view.styles = styles;
    view.has_focus = true;
    int changes = 0;
    view.on_change = [&] { ++changes; };
    c.setup(view);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      bool taken = false;
      if (s.kind == Step::Key) {
        taken = view.key(s.keysym, s.chars);
      } else {
        const int px = view.x + view.padding_px() + s.boundary * cell + s.dx;
        const int py = view.y + view.padding_px() + s.row * lh + lh / 2;
        taken = view.press(px, py, s.button);
      }
      EXPECT_EQ(taken, s.taken) << c.name << ", step " << i;
    }
    EXPECT_EQ(view.text, c.text) << c.name;
    EXPECT_EQ(view.caret, c.caret) << c.name;
    EXPECT_EQ(view.top_line, font() ? c.top_font : c.top_8px) << c.name;
    EXPECT_EQ(changes, c.changes) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Metrics, TextViewMachine, metrics, metric_name);

TEST(TextViewCaret, AtAWrapBoundaryBelongsToTheUpperLine) {
  const Style no_font;
  TextView view("abcdefghijklmnop", 0, 0, 100, 200);  // {0, 10}, {10, 6}
  const std::vector<LineSpan> lines = view.wrap_lines(no_font);
  view.caret = 10;
  EXPECT_EQ(view.caret_line(lines), 0);
  view.caret = 11;
  EXPECT_EQ(view.caret_line(lines), 1);
  view.caret = 99;  // past every line: the last one
  EXPECT_EQ(view.caret_line(lines), 1);
}

// A report's end holds its result: a text that does not fit is shown so that its last line with
// text is the bottom visible one; a text that fits is shown from the top.
TEST(TextViewShowLastLines, ScrollsToTheLastLineWithTextOnlyWhenTheTextDoesNotFit) {
  const Style no_font;  // lines 16 high: (200 - 12) / 16 = 11 visible
  struct Case {
    std::string text;
    int content_lines, top_line, caret;
  } cases[] = {
      {"", 1, 0, 0},
      {numbered_lines(11), 11, 0, 0},                // 11 lines and the empty one after the LF
      {numbered_lines(12), 12, 1, 7},                // "line 1\n" is 7 bytes
      {numbered_lines(30), 30, 19, 7 * 9 + 8 * 10},  // from "line 20"
      {numbered_lines(12) + "tail", 13, 2, 7 * 2},   // no final LF: the last line counts
      {numbered_lines(12) + "\n", 13, 2, 7 * 2},     // an empty line of its own counts too
  };
  StyleRegistry no_styles;
  for (const Case& c : cases) {
    TextView view(c.text, 0, 0, 100, 200);
    view.styles = &no_styles;
    view.caret = 3;
    view.top_line = 5;
    view.show_last_lines();
    EXPECT_EQ(view.content_line_count(view.wrap_lines(no_font)), c.content_lines) << c.text;
    EXPECT_EQ(view.top_line, c.top_line) << c.text;
    EXPECT_EQ(view.caret, c.caret) << c.text;
  }
}

// Drawing, with the real font, into the test's window: a view 100 wide, 12 bytes a line.
struct TextViewDrawing : WidgetWindow {
  TextView view{"abcdefghijklmnop", 20, 30, 100, 120};
  static constexpr int padding = 6, line_height = 17, ascent = 11;
  Capture drawn() {
    XClearWindow(display, main_window);
    view.draw();
    return capture();
  }
  int line_top(int row) const { return view.y + padding + row * line_height; }
};

TEST_F(TextViewDrawing, LinesOnTheirBaselinesAndTheCaretAtTheEndOfTheUpperLine) {
  Capture plain = drawn();
  const int origin = view.x + padding;
  // Each display line's ink lies between its top and its baseline + descent.
  const int first = plain.count(text_colour, origin, line_top(0), 12 * 7, ascent + 2);
  const int second = plain.count(text_colour, origin, line_top(1), 4 * 7, ascent + 2);
  EXPECT_GT(first, 40);
  EXPECT_GT(second, 10);
  EXPECT_EQ(plain.count(text_colour, 0, 0, 760, 560), first + second);
  EXPECT_EQ(plain.count(focus_colour, 0, 0, 760, 560), 0);

  view.has_focus = true;
  view.caret = 12;  // the wrap boundary
  Capture focused = drawn();
  EXPECT_GT(focused.count(focus_colour, view.x - 1, view.y - 1, 102, 122), 300);
  // One column from the line's top + 1 to its top + 17 - 3, after the 12th byte of line 0.
  const int caret_x = origin + 12 * 7;
  EXPECT_EQ(focused.count(text_colour, caret_x, view.y, 1, 120), line_height - 3);
  EXPECT_EQ(focused.count(text_colour, caret_x, line_top(0) + 1, 1, line_height - 3),
            line_height - 3);
  EXPECT_EQ(focused.count(text_colour, 0, 0, 760, 560), first + second + line_height - 3);

  view.show_caret = false;
  EXPECT_EQ(drawn().count(text_colour, 0, 0, 760, 560), first + second);
}

TEST_F(TextViewDrawing, ScrolledViewShowsLaterLinesAndNoCaretOutOfSight) {
  view.text = "1\n2\n3\n4\n5\n6\n7\n8\n9";  // 9 lines, (120 - 12) / 17 = 6 visible
  view.has_focus = true;
  view.caret = 0;
  const Capture top = drawn();
  ASSERT_TRUE(view.key(XK_Page_Down, ""));
  EXPECT_EQ(view.top_line, 3);
  const Capture scrolled = drawn();
  EXPECT_NE(scrolled, top);
  // The caret on line 0 is out of sight: the only ink is the six digits 4 to 9.
  const int ink = scrolled.count(text_colour, view.x + padding, line_top(0), 7, 6 * line_height);
  EXPECT_EQ(scrolled.count(text_colour, 0, 0, 760, 560), ink);
  view.show_caret = false;
  EXPECT_EQ(drawn(), scrolled);
  view.show_caret = true;
  ASSERT_TRUE(view.key(XK_Page_Up, ""));
  EXPECT_EQ(drawn(), top);
}

// The indicator: a 3-pixel track in the right margin, x 113 to 115 of this view, from its top
// padding to its bottom one, with a thumb as long as the visible share of the lines.
TEST_F(TextViewDrawing, ScrollIndicatorShowsWhereTheVisibleLinesStandOnlyWhenTheTextDoesNotFit) {
  constexpr uint32_t thumb = 0x969696, track = 0xE5E5E5;  // the muted grey, a quarter on white
  const int bar_x = view.right - 7, track_top = view.y + padding, track_height = 120 - 2 * padding;
  auto thumb_rows = [&](const Capture& c) {
    std::vector<int> rows;
    for (int y = view.y; y < view.bottom; ++y)
      if (c.at(bar_x + 1, y) == thumb) rows.push_back(y);
    return rows;
  };

  view.text = "1\n2\n3\n4\n5\n6\n";  // six lines and the empty one: fits
  Capture fits = drawn();
  EXPECT_EQ(fits.count(thumb, view.x, view.y, 100, 120), 0);
  EXPECT_EQ(fits.count(track, view.x, view.y, 100, 120), 0);

  view.text = "1\n2\n3\n4\n5\n6\n7\n8\n9\n";  // nine lines, six visible: a thumb of 2/3
  const int thumb_height = track_height * 6 / 9;
  for (int top : {0, 1, 3, 4}) {  // 4: Page Down onto the empty last line, shown as the end
    view.top_line = top;
    const Capture c = drawn();
    const std::vector<int> rows = thumb_rows(c);
    ASSERT_EQ(static_cast<int>(rows.size()), thumb_height) << top;
    const int expected_top = track_top + (track_height - thumb_height) * std::min(top, 3) / 3;
    EXPECT_EQ(rows.front(), expected_top) << top;
    EXPECT_EQ(rows.back(), expected_top + thumb_height - 1) << top;
    EXPECT_EQ(c.count(thumb, bar_x, view.y, 3, 120), 3 * thumb_height) << top;
    EXPECT_EQ(c.count(track, bar_x, view.y, 3, 120), 3 * (track_height - thumb_height)) << top;
    EXPECT_EQ(c.count(thumb, 0, 0, bar_x, 560), 0) << top;  // nothing of it left of the bar
  }

  // A hundred lines: the thumb keeps a length one can see.
  view.text = numbered_lines(100);
  view.top_line = 50;
  EXPECT_EQ(static_cast<int>(thumb_rows(drawn()).size()), 12);
}

TEST_F(TextViewDrawing, InsensitiveFaceAndText) {
  view.sensitive = false;
  view.has_focus = true;
  Capture c = drawn();
  EXPECT_GT(c.count(0xEBEBEB, view.x + 3, view.y + 3, 94, 114), 9000);
  EXPECT_GT(c.count(insensitive_colour, view.x, view.y, 100, 120), 40);
  EXPECT_EQ(c.count(text_colour, 0, 0, 760, 560), 0);  // no caret either
}

}  // namespace
