// The button: presses and releases inside and outside, keys, the rounded corners its pointer
// test cuts off, and what it draws while pressed, focused or insensitive.
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include "widgets/button.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <vector>

#include "tests/support/xvfb_environment.h"
#include "tests/widgets/widget_window.h"

namespace {

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// "Record": x 20 to 170, y 140 to 174.
constexpr int inside_x = 95, inside_y = 157, outside_x = 95, outside_y = 200;

// The defaults describe pointer button 1 at the centre of the widget, with the event taken; a row
// spells out the fields up to the last one it changes. `taken` is the value the call must return.
// Key events give 0 for the coordinates, which the loop does not pass on for them.
struct Event {
  enum Kind { Press, Release, Key } kind;
  int x = inside_x, y = inside_y, button = 1;
  KeySym keysym = 0;
  bool taken = true;
};

// `setup` runs before the first event. `clicks` is the total over the row's events, while
// `pressed` and `focused` are the state after the last one.
struct ButtonCase {
  const char* name;
  void (*setup)(Button&);
  std::vector<Event> events;
  int clicks;
  bool pressed, focused;
};

// Lets the loop call `setup` without a null check in rows that begin with a fresh button.
void no_setup(Button&) {}

// clang-format off
const ButtonCase button_cases[] = {
    {"press and release inside click once", no_setup,
     {{Event::Press}, {Event::Release}}, 1, false, true},
    {"release outside cancels the click but is taken", no_setup,
     {{Event::Press}, {Event::Release, outside_x, outside_y}}, 0, false, true},
    {"a press stays pending until button 1 is released", no_setup,
     {{Event::Press}, {Event::Release, inside_x, inside_y, 3, 0, false}}, 0, true, true},
    {"pointer button 3 neither presses nor clicks", no_setup,
     {{Event::Press, inside_x, inside_y, 3, 0, false}, {Event::Release, inside_x, inside_y, 1, 0, false}},
     0, false, false},
    {"a press outside is not taken", no_setup,
     {{Event::Press, outside_x, outside_y, 1, 0, false}, {Event::Release, inside_x, inside_y, 1, 0, false}},
     0, false, false},
    {"a press on the right and bottom edges is taken", no_setup,
     {{Event::Press, 170, 160}, {Event::Release, 95, 174}}, 1, false, true},
    {"an insensitive button ignores presses and keys", [](Button& b) { b.sensitive = false; b.has_focus = true; },
     {{Event::Press, inside_x, inside_y, 1, 0, false}, {Event::Key, 0, 0, 1, XK_Return, false}}, 0, false, true},
    {"return and space click once focused", no_setup,
     {{Event::Key, 0, 0, 1, XK_Return, false}, {Event::Press}, {Event::Release},
      {Event::Key, 0, 0, 1, XK_Return}, {Event::Key, 0, 0, 1, XK_space}}, 3, false, true},
    {"keypad enter and other keys do not click", [](Button& b) { b.has_focus = true; },
     {{Event::Key, 0, 0, 1, XK_KP_Enter, false}, {Event::Key, 0, 0, 1, XK_a, false},
      {Event::Key, 0, 0, 1, XK_Tab, false}}, 0, false, true},
};
// clang-format on

TEST(ButtonInput, PressReleaseAndKeySequences) {
  for (const ButtonCase& c : button_cases) {
    // Built anew for each row, so no state carries over. Its edges are at 20 + 150 = 170 and 140 +
    // 34 = 174, and the row on the right and bottom edges expects both to count as inside.
    Button button("Record", 20, 140, 150, 34);
    int clicks = 0;
    button.on_click = [&] { ++clicks; };
    c.setup(button);
    for (size_t i = 0; i < c.events.size(); ++i) {
      const Event& e = c.events[i];
      bool taken = false;
      if (e.kind == Event::Press) taken = button.press(e.x, e.y, e.button);
      if (e.kind == Event::Release) taken = button.release(e.x, e.y, e.button);
      if (e.kind == Event::Key) taken = button.key(e.keysym);
      EXPECT_EQ(taken, e.taken) << c.name << ", event " << i;
    }
    // In the "return and space" row the first Return is refused for want of focus; the press and
    // release give focus and click once, then Return and space add two, which makes 3.
    EXPECT_EQ(clicks, c.clicks) << c.name;
    EXPECT_EQ(button.pressed, c.pressed) << c.name;
    EXPECT_EQ(button.has_focus, c.focused) << c.name;
  }
}

TEST(ButtonInput, InsensitiveWhilePressedStillClicksOnRelease) {
  Button button("Record", 20, 140, 150, 34);
  int clicks = 0;
  button.on_click = [&] { ++clicks; };
  ASSERT_TRUE(button.press(inside_x, inside_y, 1));
  // Sensitivity counts when the press begins; switching it off afterwards lets the pending click
  // finish.
  button.sensitive = false;
  EXPECT_TRUE(button.release(inside_x, inside_y, 1));
  EXPECT_EQ(clicks, 1);
}

TEST(ButtonInput, HiddenButtonTakesNoPressAndReleasesWithoutClick) {
  Button button("Record", 20, 140, 150, 34);
  int clicks = 0;
  button.on_click = [&] { ++clicks; };
  ASSERT_TRUE(button.press(inside_x, inside_y, 1));
  // Hiding, unlike losing sensitivity, drops the pending click.
  button.visible = false;
  EXPECT_TRUE(button.release(inside_x, inside_y, 1));  // the pending press ends, no click
  EXPECT_FALSE(button.pressed);
  EXPECT_FALSE(button.press(inside_x, inside_y, 1));
  EXPECT_EQ(clicks, 0);
}

TEST(ButtonInput, EmptyActionStillTakesTheClick) {
  // `on_click` stays unset, so there is no action to call, yet release and key must still report
  // the event as taken.
  Button button("Record", 20, 140, 150, 34);
  ASSERT_TRUE(button.press(inside_x, inside_y, 1));
  EXPECT_TRUE(button.release(inside_x, inside_y, 1));
  EXPECT_TRUE(button.key(XK_Return));
}

TEST(ButtonInput, RoundedLookCutsTheCornersOffPressAndRelease) {
  RoundedLook on;
  Button button("Record", 20, 140, 150, 34);  // 150 x 34: corner radius 8
  int clicks = 0;
  button.on_click = [&] { ++clicks; };
  // The top-left arc has its centre at (28, 148), 8 pixels in from both edges. The corner is 8
  // away on each axis, and 128 is more than 64.
  EXPECT_FALSE(button.press(20, 140, 1));  // 8^2 + 8^2 > 8^2
  EXPECT_FALSE(button.pressed);
  EXPECT_TRUE(button.press(28, 148, 1));
  // The result is true although the point is outside, because a press was pending.
  EXPECT_TRUE(button.release(170, 174, 1));  // released in the bottom-right corner: cancelled
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(button.press(23, 143, 1));  // 5^2 + 5^2 <= 64
  EXPECT_TRUE(button.release(28, 148, 1));
  EXPECT_EQ(clicks, 1);
}

// Drawing, with the real font, into the test's window.
struct ButtonDrawing : WidgetWindow {
  Button button{"Record", 20, 140, 150, 34};
  Capture drawn() {
    // Cleared first, or pixels of an earlier state would remain and spoil the counts that must be
    // 0.
    XClearWindow(display, main_window);
    button.draw();
    return capture();
  }
};

TEST_F(ButtonDrawing, PressedFillWhileHeldAndFocusMarkAfterwards) {
  const Capture idle = drawn();
  // The button covers 150 x 34 = 5100 pixels; asking for more than 4000 leaves room for the
  // caption and the edges.
  EXPECT_GT(idle.count(fill_colour, 20, 140, 150, 34), 4000);
  EXPECT_EQ(idle.count(pressed_colour, 0, 0, 760, 560), 0);
  EXPECT_GT(idle.count(text_colour, 20, 140, 150, 34), 30);  // the caption
  EXPECT_EQ(idle.count(focus_colour, 0, 0, 760, 560), 0);    // no focus mark yet

  ASSERT_TRUE(button.press(inside_x, inside_y, 1));
  const Capture held = drawn();
  EXPECT_GT(held.count(pressed_colour, 20, 140, 150, 34), 4000);
  // Zero over the whole window shows that the pressed fill replaces the normal one instead of
  // covering part of it.
  EXPECT_EQ(held.count(fill_colour, 0, 0, 760, 560), 0);

  ASSERT_TRUE(button.release(inside_x, inside_y, 1));
  const Capture focused = drawn();
  EXPECT_EQ(focused.count(pressed_colour, 0, 0, 760, 560), 0);
  // The focus mark: a rectangle 3 pixels inside the edges, one pixel wide, in the focus colour
  // that the entries' focus border has too.
  EXPECT_EQ(focused.count(focus_colour, 23, 143, 1, 29), 29);
  // The right side lies at 170 - 3 = 167. Rows 143 to 171, from 140 + 3 to 174 - 3, are 29 pixels.
  EXPECT_EQ(focused.count(focus_colour, 167, 143, 1, 29), 29);
  // The top side between the two vertical ones: columns 24 to 166 are 143 pixels.
  EXPECT_EQ(focused.count(focus_colour, 24, 143, 143, 1), 143);
  // The column just inside the left side, without the top and bottom rows: 0 here shows that the
  // side is one pixel wide.
  EXPECT_EQ(focused.count(focus_colour, 24, 144, 1, 27), 0);
}

TEST_F(ButtonDrawing, DefaultFrameOnePixelInside) {
  button.default_frame = true;
  const Capture c = drawn();
  // Rows 150 to 164 keep clear of the corners, so the count sees the vertical side alone, at 20 +
  // 1.
  EXPECT_EQ(c.count(border_colour, 21, 150, 1, 15), 15);
  EXPECT_EQ(c.count(border_colour, 169, 150, 1, 15), 15);  // X draws it one wider
  // One column further in there is no border colour, so the frame is one pixel thick.
  EXPECT_EQ(c.count(border_colour, 22, 150, 1, 15), 0);
}

TEST_F(ButtonDrawing, InsensitiveCaptionInItsOwnGrey) {
  button.sensitive = false;
  const Capture c = drawn();
  // Checked over the whole window: the grey must replace the normal text colour, not be drawn
  // beside it.
  EXPECT_EQ(c.count(text_colour, 0, 0, 760, 560), 0);
  EXPECT_GT(c.count(insensitive_colour, 20, 140, 150, 34), 30);
  button.visible = false;
  // A hidden button draws nothing, so after drawn() has cleared the window every one of its 425600
  // pixels stays white.
  EXPECT_EQ(drawn().count(white, 0, 0, 760, 560), 760 * 560);
}

}  // namespace
