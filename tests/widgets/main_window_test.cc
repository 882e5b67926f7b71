/*
 * Checks the main window from inside the test process, reading its globals and calling its
 * functions directly. One group of tests compares what start-up leaves behind: title, geometry,
 * close protocol, styles and labels. The other builds X events by hand and passes them straight to
 * handle_event, then judges the result by its return value, the focused entry or a capture of the
 * window's pixels. The focus box test is plain coordinate arithmetic and uses no fixture.
 */
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include "widgets/main_window.h"

#include <X11/Xlib.h>

#include "render/look_settings.h"
#include "tests/support/in_process_window.h"
#include "tests/support/xvfb_environment.h"
#include "widgets/label.h"
#include "widgets/window_handles.h"

namespace {

// Registered during static initialisation because GoogleTest needs its environments before the
// tests run; it also takes ownership of the object.
testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// The left and top edges belong to a box, the right and bottom ones do not. Box 0 takes x 145 to
// 344 and y 12 to 43, so (344, 43) gives 0 while (345, 20) and (200, 44) give -1, the answer for a
// point in no box.
TEST(FocusBoxes, EntriesRectanglesWithoutRightAndBottomEdges) {
  struct Case {
    int x, y, box;
  } cases[] = {
      {145, 12, 0},  {344, 43, 0},  {345, 20, -1},  {200, 44, -1},  // the PID entry's edges
      {350, 20, -1},                                                // the gap before the hint
      {145, 52, 1},  {739, 83, 1},  {740, 60, -1},  {145, 92, 2},   {304, 123, 2}, {305, 100, -1},
      {425, 92, 3},  {584, 123, 3}, {585, 100, -1}, {500, 124, -1}, {144, 20, -1}, {0, 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(focus_box_at(c.x, c.y), c.box) << c.x << "," << c.y;
}

struct MainWindow : InProcessWindow {};

TEST_F(MainWindow, TitledWindowWithTheInputItListensTo) {
  char* name = nullptr;
  ASSERT_TRUE(XFetchName(display, main_window, &name));
  EXPECT_STREQ(name, "sparkrec - tool_panels");
  XFree(name);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(display, main_window, &attributes));
  // The mask is compared whole, so selecting one event type more or fewer fails here.
  EXPECT_EQ(attributes.your_event_mask, 0x2804D);
  // X places a window by the outer corner of its border but measures it without the border: 760 x
  // 560 here covers 762 x 562 on the screen.
  EXPECT_EQ(attributes.x, 20);
  EXPECT_EQ(attributes.y, 20);
  EXPECT_EQ(attributes.width, 760);
  EXPECT_EQ(attributes.height, 560);
  EXPECT_EQ(attributes.border_width, 1);

  Atom* protocols = nullptr;
  int count = 0;
  ASSERT_TRUE(XGetWMProtocols(display, main_window, &protocols, &count));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(protocols[0], wm_delete_window);
  // True looks up an existing atom without creating it.
  EXPECT_EQ(wm_delete_window, XInternAtom(display, "WM_DELETE_WINDOW", True));
  XFree(protocols);
}

TEST_F(MainWindow, TwoStylesDefaultCurrent) {
  ASSERT_EQ(style_registry.styles.size(), 2u);
  EXPECT_EQ(style_registry.styles[0].name, "default");
  EXPECT_EQ(style_registry.styles[1].name, "dark");
  EXPECT_EQ(style_registry.current, 0);
  const Style& light = style_registry.styles[0];
  EXPECT_EQ(light.fill_rgb, (Rgb{225, 225, 225}));
  EXPECT_EQ(light.active_rgb, (Rgb{120, 120, 120}));
  EXPECT_EQ(light.border_rgb, (Rgb{60, 60, 60}));
  EXPECT_EQ(light.text_rgb, (Rgb{20, 20, 20}));
  const Style& dark = style_registry.styles[1];
  EXPECT_EQ(dark.fill_rgb, (Rgb{45, 45, 48}));
  EXPECT_EQ(dark.text_rgb, (Rgb{240, 240, 240}));
  for (const Style& s : style_registry.styles) {
    EXPECT_EQ(s.radius, 6);
    EXPECT_EQ(s.border_width, 1);
    ASSERT_NE(s.font, nullptr);
    EXPECT_EQ(s.font->ascent + s.font->descent, 13);
  }
  // Compares pointers, not metrics: both styles hold the same loaded font.
  EXPECT_EQ(style_registry.styles[0].font, style_registry.styles[1].font);
  EXPECT_EQ(style_registry.window, main_window);
  EXPECT_EQ(style_registry.gc, default_gc);
}

TEST_F(MainWindow, LabelsAtTheirPlaces) {
  // Right and bottom are coordinates, not sizes: "PID:" from 20 to 135 is 115 wide, and from 17 to
  // 39 it is 22 high.
  struct Case {
    Label* label;
    const char* text;
    int x, y, right, bottom;
  } cases[] = {
      {pid_label, "PID:", 20, 17, 135, 39},
      {command_label, "Command:", 20, 57, 135, 79},
      {interval_label, "Interval (s):", 20, 97, 135, 119},
      {samples_label, "Samples:", 330, 97, 420, 119},
      {hint_label, "Record CPU/mem, then plot sparklines.", 365, 17, 740, 39},
      {status_label, "", 20, 186, 740, 208},
      {summary_label, "", 20, 520, 740, 542},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.label, nullptr) << c.text;
    EXPECT_EQ(c.label->text, c.text);
    EXPECT_EQ(c.label->class_name, "GtkLabel");
    EXPECT_EQ(c.label->x, c.x) << c.text;
    EXPECT_EQ(c.label->y, c.y) << c.text;
    EXPECT_EQ(c.label->right, c.right) << c.text;
    EXPECT_EQ(c.label->bottom, c.bottom) << c.text;
    EXPECT_EQ(c.label->window, main_window);
    EXPECT_EQ(c.label->styles, &style_registry);
  }
  EXPECT_EQ(focused_entry, nullptr);
}

// Format 32 data travels in longs, even where a long has 64 bits, hence l[0] and the cast.
XEvent client_message(Atom type, Atom first_word) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = main_window;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(first_word);
  return event;
}

// A false return ends the loop. It depends on the first data word alone, so another protocol's
// atom there keeps the loop running.
TEST_F(MainWindow, OnlyDeleteWindowMessageEndsTheLoop) {
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom other = XInternAtom(display, "WM_TAKE_FOCUS", False);
  EXPECT_FALSE(handle_event(client_message(protocols, wm_delete_window), wm_delete_window));
  EXPECT_FALSE(handle_event(client_message(other, wm_delete_window),
                            wm_delete_window));  // the type is not looked at
  EXPECT_TRUE(handle_event(client_message(protocols, other), wm_delete_window));
  XEvent release{};
  release.type = KeyRelease;
  EXPECT_TRUE(handle_event(release, wm_delete_window));
}

TEST_F(MainWindow, ExposeInImmediateModeRedrawsTheLabels) {
  render_mode() = RenderMode::Immediate;
  XSync(display, False);
  const Capture drawn = capture_window(display, main_window);
  // Without this check a window that never drew anything would pass the final comparison.
  ASSERT_GT(drawn.count(0x141414, 20, 17, 115, 22), 10);  // "PID:" in the text colour

  // XClearWindow generates no Expose, so the labels can come back only through the event made by
  // hand below.
  XClearWindow(display, main_window);
  XSync(display, False);
  ASSERT_EQ(capture_window(display, main_window).count(0x141414, 0, 0, 760, 560), 0);

  XEvent expose{};
  expose.xexpose.type = Expose;
  expose.xexpose.window = main_window;
  // The exposed area is 10 x 10 at the origin and touches no label, yet the whole window must
  // match: the redraw is not limited to that area.
  expose.xexpose.width = 10;
  expose.xexpose.height = 10;
  EXPECT_TRUE(handle_event(expose, wm_delete_window));
  XSync(display, False);
  EXPECT_EQ(capture_window(display, main_window), drawn);
}

TEST_F(MainWindow, KeysAndPressesWithNoWidgetToTakeThemChangeNothing) {
  const Capture before = capture_window(display, main_window);
  XEvent press{};
  press.xbutton.type = ButtonPress;
  press.xbutton.window = main_window;
  press.xbutton.x = 200;
  press.xbutton.y = 20;  // inside the PID entry's focus box
  press.xbutton.button = 1;
  EXPECT_TRUE(handle_event(press, wm_delete_window));
  XEvent key{};
  key.xkey.type = KeyPress;
  // Xlib's key lookup reads the display from the event itself, so a handmade key event has to
  // carry it.
  key.xkey.display = display;
  key.xkey.window = main_window;
  key.xkey.keycode = XKeysymToKeycode(display, 'a');
  EXPECT_TRUE(handle_event(key, wm_delete_window));
  XSync(display, False);
  EXPECT_EQ(focused_entry, nullptr);
  EXPECT_EQ(capture_window(display, main_window), before);
}

}  // namespace
