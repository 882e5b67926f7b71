#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include "app/main_window.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <functional>
#include <string>
#include <type_traits>
#include <variant>

#include "app/redraw_window.h"
#include "app/window_handles.h"
#include "app/window_layout.h"
#include "frame/look_settings.h"
#include "tests/support/in_process_window.h"
#include "tests/support/xdotool.h"
#include "tests/support/xvfb_environment.h"
#include "widgets/button.h"
#include "widgets/chart.h"
#include "widgets/entry.h"
#include "widgets/label.h"
#include "widgets/text_view.h"

namespace {

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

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

// The window's widgets start each test as the start-up leaves them, without their actions: the
// routing tests count clicks instead of recording.
void reset_widgets() {
  for (Entry* e : {pid_entry, command_entry, interval_entry, samples_entry}) {
    e->set_text("");
    e->has_focus = false;
    e->dragging = false;
    e->on_activate = nullptr;
  }
  for (Button* b : {record_button, selftest_button, example_button}) {
    b->pressed = false;
    b->hovered = false;
    b->has_focus = false;
    b->on_click = nullptr;
  }
  report_view->text.clear();
  report_view->caret = 0;
  report_view->top_line = 0;
  report_view->has_focus = false;
  focused_entry = nullptr;
  render_mode() = RenderMode::Immediate;
  redraw_window();
  XSync(display, False);
}

// The focus colour without a theme: the entries' focus border, the buttons' focus ring.
constexpr uint32_t focus_mark = 0x3C78C8;

// One window for the whole suite: the caches are keyed by the display connection.
struct MainWindow : InProcessWindow {
  void SetUp() override { reset_widgets(); }
  void TearDown() override { reset_widgets(); }

  static XEvent pointer(int type, int x, int y, unsigned button = 1) {
    XEvent event{};
    event.xbutton.type = type;
    event.xbutton.display = display;
    event.xbutton.window = main_window;
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.button = button;
    return event;
  }
  static void press(int x, int y, unsigned button = 1) {
    EXPECT_TRUE(handle_event(pointer(ButtonPress, x, y, button), wm_delete_window));
  }
  static void release(int x, int y, unsigned button = 1) {
    EXPECT_TRUE(handle_event(pointer(ButtonRelease, x, y, button), wm_delete_window));
  }
  static void click(int x, int y) {
    press(x, y);
    release(x, y);
  }
  static void motion(int x, int y) {
    XEvent event{};
    event.xmotion.type = MotionNotify;
    event.xmotion.window = main_window;
    event.xmotion.x = x;
    event.xmotion.y = y;
    EXPECT_TRUE(handle_event(event, wm_delete_window));
  }
  // A key press as the server sends it, so that XLookupString finds its keysym and text.
  static void key(KeySym keysym, unsigned state = 0) {
    XEvent event{};
    event.xkey.type = KeyPress;
    event.xkey.display = display;
    event.xkey.window = main_window;
    event.xkey.state = state;
    event.xkey.keycode = XKeysymToKeycode(display, keysym);
    ASSERT_NE(event.xkey.keycode, 0u) << keysym;
    EXPECT_TRUE(handle_event(event, wm_delete_window));
  }
  static void type(const char* text) {
    for (const char* c = text; *c; ++c) key(static_cast<KeySym>(*c));
  }
  static Capture now() {
    XSync(display, False);
    return capture_window(display, main_window);
  }
};

TEST_F(MainWindow, TitledWindowWithTheInputItListensTo) {
  char* name = nullptr;
  ASSERT_TRUE(XFetchName(display, main_window, &name));
  EXPECT_STREQ(name, "sparkrec - tool_panels");
  XFree(name);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(display, main_window, &attributes));
  // Keys, pointer buttons, motion and the pointer entering and leaving (for the buttons under
  // it), exposure, structure and visibility (for the snapshot).
  EXPECT_EQ(attributes.your_event_mask, 0x2807D | VisibilityChangeMask);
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
  EXPECT_EQ(style_registry.styles[0].font, style_registry.styles[1].font);
  EXPECT_EQ(style_registry.window, main_window);
  EXPECT_EQ(style_registry.gc, default_gc);
}

TEST_F(MainWindow, LabelsAtTheirPlaces) {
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
      // Start-up has shown the example recording.
      {status_label, "mock data (launch)", 20, 186, 740, 208},
      {summary_label, "example recording, nothing sampled", 20, 520, 740, 542},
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

TEST_F(MainWindow, EntriesButtonsAndReportViewAtTheirPlaces) {
  struct Case {
    WidgetCore* widget;
    const char* class_name;
    const char* text;  // the placeholder for entries
    int x, y, right, bottom;
  } cases[] = {
      {pid_entry, "GtkEntry", "process id to record", 145, 12, 345, 44},
      {command_entry, "GtkEntry", "command to spawn and track (wins over PID)", 145, 52, 740, 84},
      {interval_entry, "GtkEntry", "0.5", 145, 92, 305, 124},
      {samples_entry, "GtkEntry", "20, or a cmd's end", 425, 92, 585, 124},
      {record_button, "GtkButton", "Record", 20, 140, 170, 174},
      {selftest_button, "GtkButton", "Run selftest", 180, 140, 330, 174},
      {example_button, "GtkButton", "Show example data", 340, 140, 530, 174},
      {report_chart, "QuillChart", "no samples", 20, 212, 740, 388},
      {report_view, "GtkTextView", "", 20, 396, 740, 508},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.widget, nullptr) << c.text;
    EXPECT_EQ(c.widget->class_name, c.class_name) << c.text;
    EXPECT_EQ(c.widget->x, c.x) << c.text;
    EXPECT_EQ(c.widget->y, c.y) << c.text;
    EXPECT_EQ(c.widget->right, c.right) << c.text;
    EXPECT_EQ(c.widget->bottom, c.bottom) << c.text;
    EXPECT_EQ(c.widget->window, main_window);
    if (c.widget->class_name == "GtkEntry") {
      EXPECT_EQ(static_cast<Entry*>(c.widget)->placeholder, c.text);
      EXPECT_EQ(c.widget->text, "");  // every entry starts empty
    } else if (c.widget->class_name == "GtkButton" || c.widget->class_name == "QuillChart") {
      EXPECT_EQ(c.widget->text, c.text);
    }
  }
  EXPECT_FALSE(report_view->editable);
  EXPECT_TRUE(report_view->wrap);

  // The table the window is built from says the same, in the order of creation and drawing.
  const char* kinds = "LLLLLEEEEBBBLCTL";
  for (int i = 0; i < window_widget_count; ++i) {
    const char kind = std::visit(
        [](auto** handle) {
          using W = std::remove_pointer_t<std::remove_pointer_t<decltype(handle)>>;
          if constexpr (std::is_same_v<W, Label>) return 'L';
          if constexpr (std::is_same_v<W, Entry>) return 'E';
          if constexpr (std::is_same_v<W, Button>) return 'B';
          if constexpr (std::is_same_v<W, Chart>) return 'C';
          return 'T';
        },
        window_widgets[i].handle);
    EXPECT_EQ(kind, kinds[i]) << i;
  }
}

XEvent client_message(Atom type, Atom first_word) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = main_window;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(first_word);
  return event;
}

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
  ASSERT_GT(drawn.count(0x141414, 20, 17, 115, 22), 10);  // "PID:" in the text colour

  XClearWindow(display, main_window);
  XSync(display, False);
  ASSERT_EQ(capture_window(display, main_window).count(0x141414, 0, 0, 760, 560), 0);

  XEvent expose{};
  expose.xexpose.type = Expose;
  expose.xexpose.window = main_window;
  expose.xexpose.width = 10;
  expose.xexpose.height = 10;
  EXPECT_TRUE(handle_event(expose, wm_delete_window));
  XSync(display, False);
  EXPECT_EQ(capture_window(display, main_window), drawn);
}

TEST_F(MainWindow, PressAndReleaseWithNoWidgetToTakeThemChangeNothing) {
  const Capture before = now();
  press(350, 20);  // the gap between the PID entry and the hint
  release(350, 20);
  press(700, 520, 3);
  key(XK_a);  // no entry focused, no button or report view focused
  EXPECT_EQ(focused_entry, nullptr);
  EXPECT_EQ(now(), before);
}

TEST_F(MainWindow, ClickFocusesTheEntryThatThenTakesTheKeys) {
  const Capture before = now();
  press(200, 28);
  EXPECT_EQ(focused_entry, pid_entry);
  EXPECT_TRUE(pid_entry->has_focus);
  EXPECT_TRUE(pid_entry->dragging);
  release(200, 28);
  EXPECT_FALSE(pid_entry->dragging);  // the release no button took ends the drag
  const Capture focused = now();
  EXPECT_NE(focused, before);

  type("12a");
  EXPECT_EQ(pid_entry->text, "12a");
  key(XK_BackSpace);
  key(XK_Home);
  key(XK_Delete);
  EXPECT_EQ(pid_entry->text, "2");
  EXPECT_EQ(command_entry->text, "");
  EXPECT_NE(now(), focused);
}

TEST_F(MainWindow, PressOutsideTheFocusBoxesKeepsTheFocusedEntry) {
  click(300, 68);
  ASSERT_EQ(focused_entry, command_entry);
  click(350, 20);   // between the PID entry and the hint label
  click(600, 108);  // right of the samples entry
  EXPECT_EQ(focused_entry, command_entry);
  type("ls");
  EXPECT_EQ(command_entry->text, "ls");
}

// The entry itself ignores the press of button 3, but the window gives it the focus all the
// same: the entry that gets the keys must take them, or they vanish.
TEST_F(MainWindow, PointerButtonThreeFocusesTheEntryAndTheKeysLandThere) {
  click(200, 28);
  type("12");
  press(500, 108, 3);
  EXPECT_EQ(focused_entry, samples_entry);
  EXPECT_TRUE(samples_entry->has_focus);
  EXPECT_FALSE(samples_entry->dragging);
  EXPECT_FALSE(pid_entry->has_focus);
  type("7");
  EXPECT_EQ(samples_entry->text, "7");
  EXPECT_EQ(pid_entry->text, "12");
}

TEST_F(MainWindow, MotionDragsOnlyWhileTheButtonIsHeld) {
  click(200, 28);
  type("abcdef");
  const int origin = pid_entry->text_origin_x();
  const int cell = pid_entry->prefix_width(1);
  motion(origin + 2 * cell, 28);  // not dragging: nothing moves
  EXPECT_EQ(pid_entry->caret, 6);

  press(origin + cell, 28);
  motion(origin + 4 * cell, 28);
  EXPECT_EQ(pid_entry->anchor, 1);
  EXPECT_EQ(pid_entry->caret, 4);
  motion(origin + 3 * cell, 60);  // off the entry, still dragging: only x counts
  EXPECT_EQ(pid_entry->caret, 3);
  release(origin + 3 * cell, 60);
  motion(origin + 5 * cell, 28);
  EXPECT_EQ(pid_entry->caret, 3);
  EXPECT_EQ(pid_entry->anchor, 1);
}

TEST_F(MainWindow, ReleaseEndsTheDragOfTheFirstDraggingEntryOnly) {
  pid_entry->dragging = true;
  samples_entry->dragging = true;
  release(10, 10, 3);  // only button 1 ends a drag
  EXPECT_TRUE(pid_entry->dragging);
  release(10, 10);
  EXPECT_FALSE(pid_entry->dragging);
  EXPECT_TRUE(samples_entry->dragging);
  release(10, 10);
  EXPECT_FALSE(samples_entry->dragging);
}

TEST_F(MainWindow, ButtonClicksOnReleaseInsideAndAReleaseItTakesEndsNoDrag) {
  int records = 0, selftests = 0;
  record_button->on_click = [&] { ++records; };
  selftest_button->on_click = [&] { ++selftests; };
  const Capture before = now();

  press(95, 157);
  EXPECT_TRUE(record_button->pressed);
  const Capture held = now();
  EXPECT_GT(held.count(0x787878, 20, 140, 150, 34), 3000);  // the pressed fill
  release(95, 157);
  EXPECT_EQ(records, 1);
  EXPECT_FALSE(record_button->pressed);

  press(255, 157);
  pid_entry->dragging = true;  // as if a drag had been left on
  release(255, 300);           // below the button: cancelled, yet taken by it
  EXPECT_EQ(selftests, 0);
  EXPECT_FALSE(selftest_button->pressed);
  EXPECT_TRUE(pid_entry->dragging);
  EXPECT_EQ(records, 1);

  // The focus went with the last press: only "Run selftest" carries the focus mark now, and
  // nothing is drawn pressed.
  EXPECT_FALSE(record_button->has_focus);
  EXPECT_TRUE(selftest_button->has_focus);
  const Capture after = now();
  EXPECT_NE(after, before);
  EXPECT_EQ(after.count(0x787878, 0, 140, 760, 34), 0);
  EXPECT_EQ(after.count(focus_mark, 20, 140, 150, 34), 0);
  EXPECT_GT(after.count(focus_mark, 180, 140, 150, 34), 300);
}

TEST_F(MainWindow, KeysNoEntryTakesGoToTheFocusedButtonThenTheReportView) {
  int records = 0;
  record_button->on_click = [&] { ++records; };
  click(95, 157);
  ASSERT_EQ(records, 1);
  key(XK_Return);
  key(XK_space);
  EXPECT_EQ(records, 3);
  key(XK_KP_Enter);  // keypad Enter does not click a button
  EXPECT_EQ(records, 3);

  click(200, 28);  // the PID entry takes Return first, and keeps it
  key(XK_Return);
  EXPECT_EQ(records, 3);
  key(XK_Tab);  // moves the focus on to the command field; nothing is clicked
  EXPECT_EQ(records, 3);
  EXPECT_EQ(pid_entry->text, "");
  EXPECT_EQ(focused_entry, command_entry);
}

std::string numbered_lines(int count);

// The focus table: after each step exactly one of the eight focusable widgets has the focus and
// only it shows a focus mark; keys go to it.
TEST_F(MainWindow, OneFocusMarkAtATimeThroughClicksTabShiftTabAndKeys) {
  int records = 0, examples = 0;
  record_button->on_click = [&] { ++records; };
  example_button->on_click = [&] { ++examples; };
  report_view->text = numbered_lines(40);
  struct Focusable {
    WidgetCore* widget;
    const char* name;
  };
  const Focusable all[] = {{pid_entry, "pid"},           {command_entry, "command"},
                           {interval_entry, "interval"}, {samples_entry, "samples"},
                           {record_button, "record"},    {selftest_button, "selftest"},
                           {example_button, "example"},  {report_view, "report"}};
  const auto tab = [] { key(XK_Tab); };
  const auto shift_tab = [] { key(XK_Tab, ShiftMask); };
  struct Step {
    const char* what;
    std::function<void()> act;
    WidgetCore* focused;
  };
  const Step steps[] = {
      {"click the PID field", [] { click(200, 28); }, pid_entry},
      {"click Record", [] { click(95, 157); }, record_button},
      {"Tab", tab, selftest_button},
      {"Tab", tab, example_button},
      {"Return on Show example data", [] { key(XK_Return); }, example_button},
      {"space on Show example data", [] { key(XK_space); }, example_button},
      {"Tab", tab, report_view},
      {"Tab", tab, pid_entry},
      {"Shift+Tab", shift_tab, report_view},
      {"Shift+Tab", shift_tab, example_button},
      {"Shift+Tab", shift_tab, selftest_button},
      {"Shift+Tab", shift_tab, record_button},
      {"Return on Record", [] { key(XK_Return); }, record_button},
      {"Shift+Tab", shift_tab, samples_entry},
      {"click the report view", [] { click(100, 450); }, report_view},
      {"click the command field", [] { click(300, 68); }, command_entry},
      {"click the chart", [] { click(300, 300); }, command_entry},
  };
  for (const Step& step : steps) {
    step.act();
    const Capture c = now();
    for (const Focusable& f : all) {
      const bool focused = f.widget == step.focused;
      EXPECT_EQ(f.widget->has_focus, focused) << step.what << ": " << f.name;
      // The mark: an entry's or the report view's border, a button's ring, in the focus colour.
      const int mark = c.count(focus_mark, f.widget->x - 1, f.widget->y - 1, f.widget->width() + 2,
                               f.widget->height() + 2);
      if (focused)
        EXPECT_GT(mark, 250) << step.what << ": " << f.name;
      else
        EXPECT_EQ(mark, 0) << step.what << ": " << f.name << " kept its mark";
    }
    EXPECT_EQ(static_cast<WidgetCore*>(focused_entry),
              step.focused == pid_entry || step.focused == command_entry ||
                      step.focused == interval_entry || step.focused == samples_entry
                  ? step.focused
                  : nullptr)
        << step.what;
  }
  // Return and space clicked the button that had the focus, and nothing else.
  EXPECT_EQ(examples, 2);
  EXPECT_EQ(records, 2);  // the click, and Return
  type("ok");             // the command field has the keys
  EXPECT_EQ(command_entry->text, "ok");
  EXPECT_EQ(pid_entry->text, "");
}

TEST_F(MainWindow, AButtonUnderThePointerHasALighterFaceUntilThePointerLeaves) {
  constexpr uint32_t face = 0xE1E1E1, lighter = 0xEDEDED;
  EXPECT_EQ(now().count(lighter, 0, 140, 760, 34), 0);
  motion(255, 157);  // over Run selftest
  Capture c = now();
  EXPECT_TRUE(selftest_button->hovered);
  EXPECT_GT(c.count(lighter, 180, 140, 150, 34), 4000);
  EXPECT_EQ(c.count(face, 180, 140, 150, 34), 0);
  EXPECT_GT(c.count(face, 20, 140, 150, 34), 4000);  // the others as they were
  motion(435, 157);                                  // over Show example data
  c = now();
  EXPECT_FALSE(selftest_button->hovered);
  EXPECT_TRUE(example_button->hovered);
  EXPECT_GT(c.count(face, 180, 140, 150, 34), 4000);
  EXPECT_GT(c.count(lighter, 340, 140, 190, 34), 4000);

  XEvent leave{};
  leave.xcrossing.type = LeaveNotify;
  leave.xcrossing.window = main_window;
  leave.xcrossing.x = 435;
  leave.xcrossing.y = -1;
  EXPECT_TRUE(handle_event(leave, wm_delete_window));
  EXPECT_FALSE(example_button->hovered);
  EXPECT_EQ(now().count(lighter, 0, 140, 760, 34), 0);
}

std::string numbered_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

TEST_F(MainWindow, ReportViewIsReadOnlyAndScrollsByPages) {
  EXPECT_FALSE(report_view->editable);
  report_view->text = numbered_lines(40);  // 41 display lines, 5 of them visible
  press(100, 450);
  EXPECT_TRUE(report_view->has_focus);
  EXPECT_EQ(focused_entry, nullptr);
  const int caret = report_view->caret;
  type("x");
  key(XK_BackSpace);
  key(XK_Return);
  EXPECT_EQ(report_view->text, numbered_lines(40));
  EXPECT_EQ(report_view->caret, caret);

  const Capture first_page = now();
  key(XK_Page_Down);
  EXPECT_EQ(report_view->top_line, 5);
  EXPECT_NE(now(), first_page);
  for (int i = 0; i < 8; ++i) key(XK_Page_Down);
  EXPECT_EQ(report_view->top_line, 41 - 5);
  for (int i = 0; i < 8; ++i) key(XK_Page_Up);
  EXPECT_EQ(report_view->top_line, 0);
  EXPECT_EQ(now(), first_page);
}

// Driven through the server as a user would: pointer and keys by XTEST, the events read from
// the window's own connection and handed to the loop's dispatcher until the condition holds.
bool dispatch_until(const std::function<bool()>& condition) {
  return wait_until([&] {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      handle_event(event, MainWindow::wm_delete_window);
    }
    return condition();
  });
}

TEST_F(MainWindow, ReportViewScrollsByPageDownFromTheKeyboard) {
  report_view->text = numbered_lines(40);
  redraw_window();
  const std::string id = std::to_string(main_window);
  ASSERT_EQ(xdotool({"mousemove", "--window", id, "100", "450", "click", "1"}), "");
  ASSERT_TRUE(dispatch_until([] { return report_view->has_focus && !pid_entry->dragging; }));
  const Capture first_page = now();

  ASSERT_EQ(xdotool({"key", "Next"}), "");
  ASSERT_TRUE(dispatch_until([] { return report_view->top_line == 5; }));
  const Capture second_page = now();
  EXPECT_NE(second_page, first_page);
  // Only the report view changed.
  const int outside = second_page.count(0xFFFFFF, 0, 0, 760, 212);
  EXPECT_EQ(outside, first_page.count(0xFFFFFF, 0, 0, 760, 212));

  ASSERT_EQ(xdotool({"key", "Prior"}), "");
  ASSERT_TRUE(dispatch_until([] { return report_view->top_line == 0; }));
  EXPECT_EQ(now(), first_page);
}

TEST_F(MainWindow, TypingAndDraggingThroughTheServerEditTheClickedEntry) {
  const std::string id = std::to_string(main_window);
  ASSERT_EQ(xdotool({"mousemove", "--window", id, "300", "68", "click", "1"}), "");
  ASSERT_TRUE(dispatch_until([] { return focused_entry == command_entry; }));
  ASSERT_EQ(xdotool({"type", "--delay", "10", "echo hi"}), "");
  ASSERT_TRUE(dispatch_until([] { return command_entry->text == "echo hi"; }));
  ASSERT_EQ(xdotool({"key", "BackSpace", "Home", "Delete"}), "");
  ASSERT_TRUE(dispatch_until([] { return command_entry->text == "cho h"; }));

  // Button 1 down after "c", dragged to after "cho", released: "ho" selected.
  const int origin = command_entry->text_origin_x();
  const int cell = command_entry->prefix_width(1);
  const std::string from = std::to_string(origin + cell), to = std::to_string(origin + 3 * cell);
  ASSERT_EQ(xdotool({"mousemove", "--window", id, from, "68", "mousedown", "1", "mousemove",
                     "--window", id, to, "68", "mouseup", "1"}),
            "");
  ASSERT_TRUE(dispatch_until([] { return !command_entry->dragging; }));
  EXPECT_EQ(command_entry->anchor, 1);
  EXPECT_EQ(command_entry->caret, 3);
  ASSERT_EQ(xdotool({"type", "X"}), "");
  ASSERT_TRUE(dispatch_until([] { return command_entry->text == "cX h"; }));
  EXPECT_EQ(pid_entry->text, "");
}

}  // namespace
