// The entry as a state machine: sequences of keys and pointer events, with the text, caret,
// anchor and scroll they must leave, measured both with the program's 7-pixel core font on the
// test server and with the 8-pixels-a-byte metric of a style without a font. Then what the
// entry draws.
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include "widgets/entry.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "render/text_width.h"
#include "tests/support/xvfb_environment.h"
#include "tests/widgets/widget_window.h"

namespace {

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// The PID entry's place: 200 wide, so 184 pixels inside its 8-pixel padding.
constexpr int entry_x = 145, entry_y = 12, entry_width = 200, entry_height = 32, padding = 8;

struct Step {
  enum Kind { Key, Press, Drag } kind;
  KeySym keysym = 0;
  const char* chars = "";  // may be null
  int boundary = 0;        // pointer at the x of this byte boundary of the text ...
  int dx = 0;              // ... plus dx
  int button = 1;
  bool taken = true;  // what the operation must answer
};

Step key(KeySym keysym, const char* chars = "", bool taken = true) {
  return {Step::Key, keysym, chars, 0, 0, 1, taken};
}
// A key press whose XLookupString text is `chars`; its keysym is that of the first byte.
Step type(const char* chars, bool taken = true) {
  return {Step::Key, static_cast<KeySym>(static_cast<unsigned char>(chars[0])), chars, 0, 0, 1,
          taken};
}
Step press(int boundary, int dx = 0, int button = 1, bool taken = true) {
  return {Step::Press, 0, "", boundary, dx, button, taken};
}
Step drag(int boundary, int dx = 0) { return {Step::Drag, 0, "", boundary, dx, 1, true}; }

struct EntryCase {
  const char* name;
  void (*setup)(Entry&);  // options and starting text; the entry starts focused
  std::vector<Step> steps;
  const char* text;
  int caret, anchor;
  int scroll_8px, scroll_font;  // scroll_x without a font and with the 7-pixel font
  int changes, activations;     // on_change and on_activate runs
};

void none(Entry&) {}

const char* const thirty = "abcdefghijklmnopqrstuvwxyz0123";

// clang-format off
const EntryCase entry_cases[] = {
    {"typing inserts at the caret", none,
     {type("abc"), key(XK_Left), type("X")}, "abXc", 3, 3, 0, 0, 2, 0},
    {"typing over a selection replaces it", [](Entry& e) { e.set_text("abcde"); },
     {press(1), drag(4), type("X")}, "aXe", 2, 2, 0, 0, 1, 0},
    {"left collapses a selection to its left end", [](Entry& e) { e.set_text("abcde"); },
     {press(1), drag(4), key(XK_Left)}, "abcde", 1, 1, 0, 0, 0, 0},
    {"right collapses a selection to its right end", [](Entry& e) { e.set_text("abcde"); },
     {press(4), drag(1), key(XK_Right)}, "abcde", 4, 4, 0, 0, 0, 0},
    {"left and right stop at the ends", [](Entry& e) { e.set_text("ab"); },
     {key(XK_Right), key(XK_Home), key(XK_Left)}, "ab", 0, 0, 0, 0, 0, 0},
    {"backspace at the start changes nothing", [](Entry& e) { e.set_text("ab"); },
     {key(XK_Home), key(XK_BackSpace, "\b")}, "ab", 0, 0, 0, 0, 0, 0},
    {"delete at the end changes nothing", [](Entry& e) { e.set_text("ab"); },
     {key(XK_Delete, "\x7f")}, "ab", 2, 2, 0, 0, 0, 0},
    {"backspace and delete remove one byte each", [](Entry& e) { e.set_text("abcd"); },
     {key(XK_Left), key(XK_BackSpace, "\b"), key(XK_Delete, "\x7f")}, "ab", 2, 2, 0, 0, 2, 0},
    {"backspace removes a selection", [](Entry& e) { e.set_text("abcdef"); },
     {press(1), drag(5), key(XK_BackSpace, "\b")}, "af", 1, 1, 0, 0, 1, 0},
    {"delete removes a selection dragged leftwards", [](Entry& e) { e.set_text("abcdef"); },
     {press(5), drag(1), key(XK_Delete, "\x7f")}, "af", 1, 1, 0, 0, 1, 0},
    {"max_length stops typing at the limit", [](Entry& e) { e.max_length = 3; e.set_text("12"); },
     {type("34"), type("5")}, "123", 3, 3, 0, 0, 2, 0},
    {"digits_only drops letters yet reports a change", [](Entry& e) { e.digits_only = true; e.set_text("12"); },
     {type("a")}, "12", 2, 2, 0, 0, 1, 0},
    {"digits_only still deletes the selection", [](Entry& e) { e.digits_only = true; e.set_text("1234"); },
     {press(1), drag(3), type("x")}, "14", 1, 1, 0, 0, 1, 0},
    {"case_mode 1 stores upper case", [](Entry& e) { e.case_mode = 1; },
     {type("aB1")}, "AB1", 3, 3, 0, 0, 1, 0},
    {"case_mode 2 stores lower case", [](Entry& e) { e.case_mode = 2; },
     {type("aB1")}, "ab1", 3, 3, 0, 0, 1, 0},
    {"control bytes after the first are skipped", none,
     {type("a\tb\x1b")}, "ab", 2, 2, 0, 0, 1, 0},
    {"keys that start with a control byte are left to others", [](Entry& e) { e.set_text("ab"); },
     {key(XK_Tab, "\t", false), key(XK_Escape, "\x1b", false), key(XK_Up, "", false),
      key(XK_F1, nullptr, false), key(0xE9, "\xc3\xa9", false)}, "ab", 2, 2, 0, 0, 0, 0},
    {"return and keypad enter activate, text unchanged", [](Entry& e) { e.set_text("12"); },
     {key(XK_Return, "\r"), key(XK_KP_Enter, "\r")}, "12", 2, 2, 0, 0, 0, 2},
    {"a read-only entry activates and moves but does not edit", [](Entry& e) { e.editable = false; e.set_text("ab"); },
     {key(XK_Return, "\r"), type("x", false), key(XK_BackSpace, "\b", false),
      key(XK_Delete, "\x7f", false), key(XK_Home), key(XK_Right)}, "ab", 1, 1, 0, 0, 0, 1},
    {"without focus no key is taken", [](Entry& e) { e.has_focus = false; },
     {type("a", false), key(XK_Return, "\r", false), key(XK_Home, "", false)}, "", 0, 0, 0, 0, 0, 0},
    {"an insensitive entry takes neither keys nor presses", [](Entry& e) { e.sensitive = false; e.set_text("ab"); },
     {type("x", false), press(0, 0, 1, false)}, "ab", 2, 2, 0, 0, 0, 0},
    {"pointer button 3 places no caret", [](Entry& e) { e.set_text("abcd"); },
     {press(1, 0, 3, false)}, "abcd", 4, 4, 0, 0, 0, 0},
    {"typing past the inner width scrolls the caret to the right edge", none,
     {type(thirty)}, thirty, 30, 30, 240 - 184, 210 - 184, 1, 0},
    {"home scrolls back to the start", none,
     {type(thirty), key(XK_Home)}, thirty, 0, 0, 0, 0, 1, 0},
    {"end scrolls to the end again", none,
     {type(thirty), key(XK_Home), key(XK_End)}, thirty, 30, 30, 56, 26, 1, 0},
    {"dragging left past the edge scrolls back", none,
     {type(thirty), press(29), drag(2)}, thirty, 2, 29, 16, 14, 1, 0},
    {"a press on a byte's right half puts the caret after it", [](Entry& e) { e.set_text("abcd"); },
     {press(2, 5)}, "abcd", 3, 3, 0, 0, 0, 0},
    {"a press on a byte's left half puts the caret before it", [](Entry& e) { e.set_text("abcd"); },
     {press(2, -3)}, "abcd", 2, 2, 0, 0, 0, 0},
    {"a press before the text goes to 0, after it to the end", [](Entry& e) { e.set_text("abcd"); },
     {press(0, -6), key(XK_Right), press(12)}, "abcd", 4, 4, 0, 0, 0, 0},
    {"select_all_on_click selects all; a drag then moves the caret only",
     [](Entry& e) { e.select_all_on_click = true; e.set_text("abcde"); },
     {press(2), drag(3)}, "abcde", 3, 0, 0, 0, 0, 0},
    {"set_text filters digits and cuts to max_length",
     [](Entry& e) { e.digits_only = true; e.max_length = 4; e.set_text("a1b2c3d4e5"); },
     {}, "1234", 4, 4, 0, 0, 0, 0},
    {"set_text converts case and keeps control bytes",
     [](Entry& e) { e.case_mode = 1; e.set_text("a\tb"); },
     {}, "A\tB", 3, 3, 0, 0, 0, 0},
    {"set_text scrolls to the caret at the end", [](Entry& e) { e.set_text(thirty); },
     {}, thirty, 30, 30, 56, 26, 0, 0},
    {"ctrl+a selects the whole text, the caret at its end", [](Entry& e) { e.set_text("abcd"); },
     {key(XK_Home), key(XK_a, "\x01")}, "abcd", 4, 0, 0, 0, 0, 0},
    {"typing after ctrl+a replaces the text", [](Entry& e) { e.set_text("sleep 9"); },
     {key(XK_A, "\x01"), type("x")}, "x", 1, 1, 0, 0, 1, 0},
    {"ctrl+a in a long text scrolls to its end", [](Entry& e) { e.set_text(thirty); },
     {key(XK_Home), key(XK_a, "\x01")}, thirty, 30, 0, 56, 26, 0, 0},
    {"ctrl+a selects in a read-only entry too", [](Entry& e) { e.editable = false; e.set_text("ab"); },
     {key(XK_a, "\x01")}, "ab", 2, 0, 0, 0, 0, 0},
    {"another control letter is left to others", [](Entry& e) { e.set_text("ab"); },
     {key(XK_b, "\x02", false)}, "ab", 2, 2, 0, 0, 0, 0},
    {"a text replaced directly is edited within its bounds",
     [](Entry& e) { e.set_text("abcdef"); e.text = "ab"; },
     {key(XK_BackSpace, "\b")}, "a", 1, 1, 0, 0, 1, 0},
};
// clang-format on

struct Metric {
  const char* name;
  bool font;
};

struct EntryMachine : testing::TestWithParam<Metric> {
  StyleRegistry no_styles;  // its blank style has no font: 8 pixels a byte

  StyleRegistry* registry() {
    if (!GetParam().font) return &no_styles;
    EXPECT_TRUE(open_widget_window());
    return &style_registry;
  }
  int cell() { return GetParam().font ? text_width(style_registry.styles[0].font, "M") : 8; }
};

void run_steps(Entry& entry, const std::vector<Step>& steps, int cell, const char* name) {
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    const int px = entry.x + padding + s.boundary * cell + s.dx - entry.scroll_x;
    bool taken = false;
    switch (s.kind) {
      case Step::Key:
        taken = entry.key(s.keysym, s.chars);
        break;
      case Step::Press:
        taken = entry.press(px, entry.y + 16, s.button);
        break;
      case Step::Drag:
        taken = entry.drag(px);
        break;
    }
    EXPECT_EQ(taken, s.taken) << name << ", step " << i;
  }
}

TEST_P(EntryMachine, KeyAndPointerSequences) {
  StyleRegistry* styles = registry();
  ASSERT_EQ(cell(), GetParam().font ? 7 : 8);
  for (const EntryCase& c : entry_cases) {
    Entry entry("hint", entry_x, entry_y, entry_width, entry_height);
    entry.styles = styles;
    entry.has_focus = true;
    int changes = 0, activations = 0;
    entry.on_change = [&] { ++changes; };
    entry.on_activate = [&] { ++activations; };
    c.setup(entry);
    run_steps(entry, c.steps, cell(), c.name);
    EXPECT_EQ(entry.text, c.text) << c.name;
    EXPECT_EQ(entry.caret, c.caret) << c.name;
    EXPECT_EQ(entry.anchor, c.anchor) << c.name;
    EXPECT_EQ(entry.scroll_x, GetParam().font ? c.scroll_font : c.scroll_8px) << c.name;
    EXPECT_EQ(changes, c.changes) << c.name;
    EXPECT_EQ(activations, c.activations) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Metrics, EntryMachine,
                         testing::Values(Metric{"NoFont", false}, Metric{"FixedFont", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EntryPointer, PressFocusesAndStartsADragThatOnlyButtonOneDoes) {
  StyleRegistry no_styles;
  Entry entry("hint", entry_x, entry_y, entry_width, entry_height);
  entry.styles = &no_styles;
  EXPECT_FALSE(entry.press(entry_x + 20, entry_y + 10, 3));
  EXPECT_FALSE(entry.has_focus);
  EXPECT_FALSE(entry.dragging);
  EXPECT_FALSE(entry.press(entry_x - 1, entry_y + 10, 1));  // left of the entry
  EXPECT_TRUE(entry.press(entry_x, entry_y, 1));            // its top-left pixel, square look
  EXPECT_TRUE(entry.has_focus);
  EXPECT_TRUE(entry.dragging);

  Entry hidden("hint", entry_x, entry_y, entry_width, entry_height);
  hidden.styles = &no_styles;
  hidden.visible = false;
  EXPECT_FALSE(hidden.press(entry_x + 20, entry_y + 10, 1));
  EXPECT_FALSE(hidden.has_focus);
}

TEST(EntryPointer, PressHalfwayBetweenBoundariesTakesTheLowerOne) {
  StyleRegistry no_styles;  // 8 pixels a byte: halfway is a whole pixel
  Entry entry("hint", entry_x, entry_y, entry_width, entry_height);
  entry.styles = &no_styles;
  entry.set_text("abcd");
  ASSERT_TRUE(entry.press(entry_x + padding + 8 + 4, entry_y + 10, 1));
  EXPECT_EQ(entry.caret, 1);
  ASSERT_TRUE(entry.press(entry_x + padding + 8 + 5, entry_y + 10, 1));
  EXPECT_EQ(entry.caret, 2);
}

TEST(EntryPointer, RoundedLookCutsTheCornersAndPadsFourteen) {
  RoundedLook on;
  StyleRegistry no_styles;
  Entry entry("hint", entry_x, entry_y, entry_width, entry_height);
  entry.styles = &no_styles;
  EXPECT_FALSE(entry.press(entry_x, entry_y, 1));  // outside the radius-8 corner
  EXPECT_EQ(entry.inner_padding(), 14);
  EXPECT_EQ(entry.text_origin_x(), entry_x + 14);
  entry.has_focus = true;
  entry.key(XK_a, thirty);  // 240 pixels in 200 - 2 x 14 = 172
  EXPECT_EQ(entry.scroll_x, 240 - 172);
}

TEST(EntryLayout, TextOriginByAlignment) {
  StyleRegistry no_styles;
  struct Case {
    int alignment;
    const char* text;
    int origin;
  } cases[] = {
      {0, "abcd", 153},
      {-1, "abcd", 153},
      {1, "abcd", 153 + (184 - 32) / 2},  // centred in the 184 inner pixels
      {2, "abcd", 153 + 184 - 32},        // right
      {7, "abcd", 153 + 184 - 32},
      {1, "", 153},                            // the placeholder starts at the left
      {2, "abcdefghijklmnopqrstuvw", 153},     // exactly 184: no room to move
      {1, "abcdefghijklmnopqrstuvwxyz", 153},  // wider than the box
  };
  for (const Case& c : cases) {
    Entry entry("hint", entry_x, entry_y, entry_width, entry_height);
    entry.styles = &no_styles;
    entry.alignment = c.alignment;
    entry.text = c.text;
    EXPECT_EQ(entry.text_origin_x(), c.origin) << c.alignment << " " << c.text;
  }
}

// Drawing, with the real font, into the test's window.
struct EntryDrawing : WidgetWindow {
  Entry entry{"process id to record", entry_x, entry_y, entry_width, entry_height};
  int origin = entry_x + padding;
  int cell = 0;
  void SetUp() override {
    WidgetWindow::SetUp();
    cell = text_width(font(), "M");
  }
  Capture drawn() {
    XClearWindow(display, main_window);
    entry.draw();
    return capture();
  }
};

TEST_F(EntryDrawing, PlaceholderOnlyWhileEmptyAndTextOnItsBaseline) {
  Capture empty = drawn();
  EXPECT_GT(empty.count(placeholder_colour, origin, entry_y, 130, 32), 20);
  EXPECT_EQ(empty.count(text_colour, 0, 0, 760, 560), 0);
  EXPECT_GT(empty.count(white, entry_x + 2, entry_y + 2, 190, 28), 5000);  // the white face
  EXPECT_GT(empty.count(border_colour, entry_x, entry_y, 200, 33), 300);

  entry.has_focus = true;
  ASSERT_TRUE(entry.key(XK_1, "1"));
  Capture typed = drawn();
  EXPECT_EQ(typed.count(placeholder_colour, 0, 0, 760, 560), 0);
  // Baseline at y + (32 + 11 - 2) / 2 = y + 20: ink between the ascent and the descent.
  const int ink = typed.count(text_colour, origin, entry_y + 9, cell, 13);
  EXPECT_GT(ink, 5);
  EXPECT_EQ(typed.count(text_colour, origin - 1, entry_y, cell + 1, 32), ink);
}

TEST_F(EntryDrawing, FocusBorderCaretAndSelectionWhereTheTextIs) {
  entry.set_text("abc");
  Capture unfocused = drawn();
  EXPECT_EQ(unfocused.count(focus_colour, 0, 0, 760, 560), 0);
  const int caret_x = origin + 3 * cell;
  EXPECT_EQ(unfocused.count(text_colour, caret_x, entry_y, 1, 32), 0);  // no caret

  ASSERT_TRUE(entry.press(caret_x, entry_y + 16, 1));  // focuses, caret after "abc"
  Capture focused = drawn();
  EXPECT_GT(focused.count(focus_colour, entry_x - 1, entry_y - 1, 202, 34), 600);
  // The caret: one column from y + 5 to bottom - 5, both included.
  EXPECT_EQ(focused.count(text_colour, caret_x, entry_y, 1, 32), 32 - 10 + 1);
  EXPECT_EQ(focused.count(text_colour, caret_x, entry_y + 5, 1, 23), 23);

  ASSERT_TRUE(entry.press(origin + cell, entry_y + 16, 1));
  ASSERT_TRUE(entry.drag(origin + 3 * cell));  // "bc" selected
  Capture selected = drawn();
  int left = 760, right = -1, top = 560, bottom = -1;
  for (int y = 0; y < 560; ++y)
    for (int x = 0; x < 760; ++x)
      if (selected.at(x, y) == selection_colour) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  EXPECT_EQ(left, origin + cell);
  EXPECT_EQ(right, origin + 3 * cell - 1);
  EXPECT_EQ(top, entry_y + 4);
  EXPECT_EQ(bottom, entry_y + 32 - 4 - 1);

  entry.hide_selection_unfocused = true;  // it has focus: still shown
  EXPECT_EQ(drawn(), selected);
  entry.has_focus = false;
  EXPECT_EQ(drawn().count(selection_colour, 0, 0, 760, 560), 0);
}

TEST_F(EntryDrawing, ScrolledTextDrawsOnlyTheBytesInsideTheBox) {
  entry.has_focus = true;
  ASSERT_TRUE(entry.key(XK_a, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ"));  // 36 x 7 = 252
  ASSERT_EQ(entry.scroll_x, 252 - 184);
  Capture c = drawn();
  // Caret at the right end of the inner width; nothing of the text beyond the box.
  EXPECT_EQ(c.count(text_colour, origin + 184, entry_y + 5, 1, 23), 23);
  EXPECT_EQ(c.count(text_colour, 0, 0, entry_x, 560), 0);
  EXPECT_EQ(c.count(text_colour, entry_x + entry_width + 1, 0, 200, 560), 0);
}

TEST_F(EntryDrawing, SelectionOfScrolledTextStaysInsideTheBox) {
  entry.has_focus = true;
  ASSERT_TRUE(entry.key(XK_a, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ"));  // scrolled by 68
  ASSERT_TRUE(entry.press(origin + 184, entry_y + 16, 1));               // at the end
  ASSERT_TRUE(entry.drag(100));  // far left of the entry: the text scrolls back under the caret
  ASSERT_EQ(entry.anchor, 36);
  ASSERT_LT(entry.scroll_x, 36 * cell - 184);  // the anchor's end is now right of the box
  const Capture c = drawn();
  const int inside = c.count(selection_colour, entry_x, entry_y, entry_width, 32);
  EXPECT_GT(inside, 3000);
  EXPECT_EQ(c.count(selection_colour, 0, 0, 760, 560), inside);
  // Not over the border either.
  EXPECT_EQ(c.count(selection_colour, entry_x + entry_width - 2, entry_y, 3, 32), 0);
  EXPECT_EQ(c.count(selection_colour, entry_x - 1, entry_y, 3, 32), 0);

  ASSERT_TRUE(entry.key(XK_End, ""));
  ASSERT_TRUE(entry.press(origin + 184, entry_y + 16, 1));
  ASSERT_TRUE(entry.drag(origin + 184 - 30 * cell));  // anchor's end at the right, caret left
  const Capture d = drawn();
  EXPECT_EQ(d.count(selection_colour, 0, 0, 760, 560),
            d.count(selection_colour, entry_x + 2, entry_y, entry_width - 4, 32));
}

// However far the text is scrolled, its glyphs and its selection stay inside the padding: none
// lands on the border or beside the entry. Every scroll phase of the 7-pixel cell, in the square
// and in the rounded look; only the caret may stand on the inner edge.
TEST_F(EntryDrawing, ScrolledTextAndSelectionStayInsideThePadding) {
  const std::string text = "WMWMWMWMWMWMWMWMWMWMWMWMWMWMWMWMWMWMWMWM";  // 40 full cells
  for (const bool rounded : {false, true}) {
    std::optional<RoundedLook> look;
    if (rounded) look.emplace();
    const int p = entry.inner_padding();
    ASSERT_EQ(p, rounded ? 14 : 8);
    for (int phase = 0; phase < 2 * cell; ++phase) {
      entry.has_focus = true;
      entry.set_text(text);
      entry.anchor = 0;                    // all of it selected ...
      entry.caret = 20;                    // ... up to the middle
      entry.scroll_x = 10 * cell + phase;  // the caret inside, glyphs cut at both ends
      const Capture c = drawn();
      const int inner_left = entry_x + p, inner_right = entry_x + entry_width - p;
      const int caret_x = inner_left + 20 * cell - entry.scroll_x;
      const std::string where =
          (rounded ? "rounded, phase " : "square, phase ") + std::to_string(phase);
      int outside = 0, selected_outside = 0;
      for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 760; ++x) {
          const bool inside = x >= inner_left && x < inner_right && y > entry_y && y < entry_y + 31;
          if (inside) continue;
          if (c.at(x, y) == text_colour && x != caret_x) ++outside;
          if (c.at(x, y) == selection_colour) ++selected_outside;
        }
      EXPECT_EQ(outside, 0) << where;
      EXPECT_EQ(selected_outside, 0) << where;
      // Cut, not dropped: a glyph that straddles the left edge by more than its blank last
      // column leaves ink inside it.
      if (phase % cell != 0 && phase % cell < cell - 1) {
        EXPECT_GT(c.count(text_colour, inner_left, entry_y, cell - phase % cell, 32), 0) << where;
      }
    }
  }
  entry.has_focus = false;
}

TEST_F(EntryDrawing, CaretAndTextStillMeetAtTheRightEdgeAfterTyping) {
  entry.has_focus = true;
  const std::string text = "WMWMWMWMWMWMWMWMWMWMWMWMWMWMWMWMWMWMWMWM";
  ASSERT_TRUE(entry.key(XK_W, text.c_str()));
  const Capture c = drawn();
  const int inner_right = entry_x + entry_width - padding;
  EXPECT_EQ(c.count(text_colour, inner_right, entry_y + 5, 1, 23), 23);           // the caret
  EXPECT_GT(c.count(text_colour, inner_right - cell, entry_y + 9, cell, 13), 5);  // the last W
}

TEST_F(EntryDrawing, PasswordDrawsAsterisksInPlaceOfTheBytes) {
  entry.set_text("***");
  const Capture stars = drawn();
  entry.set_text("abc");
  entry.password = true;
  EXPECT_EQ(drawn(), stars);
  entry.reveal = true;
  EXPECT_NE(drawn(), stars);
}

TEST_F(EntryDrawing, InsensitiveFaceAndTextWithoutCaret) {
  entry.set_text("abc");
  entry.has_focus = true;
  entry.sensitive = false;
  Capture c = drawn();
  EXPECT_GT(c.count(0xEBEBEB, entry_x + 2, entry_y + 2, 190, 28), 4000);
  EXPECT_GT(c.count(insensitive_colour, origin, entry_y, 3 * cell, 32), 10);
  EXPECT_EQ(c.count(text_colour, 0, 0, 760, 560), 0);
}

}  // namespace
