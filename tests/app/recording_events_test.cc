// The window's events during a recording, in the test process: events sent through the server to
// the program's own main window before the selftest starts are waiting when its first sample has
// been taken, and the selftest's answer to them is read back from the widgets and the queue.
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "app/window_actions.h"
#include "app/window_handles.h"
#include "tests/support/in_process_window.h"
#include "tests/support/xvfb_environment.h"
#include "widgets/entry.h"
#include "widgets/label.h"
#include "widgets/text_view.h"

namespace {

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

constexpr int pid_x = 200, pid_y = 28, record_x = 95, example_x = 435, buttons_y = 157;

void send(XEvent event, long mask) {
  event.xany.display = display;
  event.xany.window = main_window;
  ASSERT_NE(XSendEvent(display, main_window, False, mask, &event), 0);
}
void send_key(KeySym keysym) {
  XEvent event{};
  event.xkey.type = KeyPress;
  event.xkey.keycode = XKeysymToKeycode(display, keysym);
  ASSERT_NE(event.xkey.keycode, 0u) << keysym;
  send(event, KeyPressMask);
}
void send_click(int x, int y, unsigned button = 1) {
  XEvent event{};
  event.xbutton.x = x;
  event.xbutton.y = y;
  event.xbutton.button = button;
  event.xbutton.type = ButtonPress;
  send(event, ButtonPressMask);
  event.xbutton.type = ButtonRelease;
  send(event, ButtonReleaseMask);
}
void send_close() {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(InProcessWindow::wm_delete_window);
  send(event, NoEventMask);
}

// The selftest's finished report of `samples` samples of this process.
std::regex selftest_report(int samples) {
  // Appended rather than "{" + to_string(...): g++ 12 at -O3 warns (-Wrestrict) on the latter.
  std::string n = "{";
  n += std::to_string(samples) + "}";
  return std::regex("(sample [0-9]+: cpu [0-9.]+% rss [0-9.]+ MB\n)" + n + "process " +
                    std::to_string(getpid()) + ", " + std::to_string(samples) +
                    " samples over ~[0-9.]+s\ncpu%: [.:=+*#@-]" + n +
                    "  max [0-9.]+ %\nrss : [.:=+*#@-]" + n + "  max [0-9.]+ MB\nselftest: ok \\(" +
                    std::to_string(samples) + " samples plotted\\)\n");
}

struct RecordingEventsTest : InProcessWindow {
  void SetUp() override {
    XSync(display, True);  // nothing left over from the last test
    pid_entry->set_text("");
  }
  // Sends the events, waits until the server has delivered them, and runs the selftest.
  static void selftest_after(const std::function<void()>& events) {
    events();
    XSync(display, False);
    run_selftest_action();
  }
};

TEST_F(RecordingEventsTest, EscapeOrAPressOnRecordStopsAfterTheSampleTaken) {
  const struct {
    const char* name;
    std::function<void()> stop;
  } cases[] = {
      {"Escape", [] { send_key(XK_Escape); }},
      {"Record", [] { send_click(record_x, buttons_y); }},
  };
  for (const auto& c : cases) {
    selftest_after(c.stop);
    EXPECT_EQ(status_label->text, "selftest: stopped after 1 sample") << c.name;
    EXPECT_TRUE(std::regex_match(report_view->text, selftest_report(1))) << c.name << "\n"
                                                                         << report_view->text;
    EXPECT_EQ(XPending(display), 0) << c.name << ": the release was not dropped";
  }
}

TEST_F(RecordingEventsTest, OtherInputIsDroppedAndTheRunGoesOn) {
  selftest_after([] {
    send_click(pid_x, pid_y);
    send_key(XK_7);
    send_click(example_x, buttons_y);
    send_click(record_x, buttons_y, 3);  // only button 1 stops
    send_key(XK_Return);
  });
  EXPECT_EQ(status_label->text, "selftest: rc 0");
  EXPECT_TRUE(std::regex_match(report_view->text, selftest_report(3))) << report_view->text;
  EXPECT_EQ(pid_entry->text, "");
  EXPECT_EQ(XPending(display), 0) << "input was kept for later";
}

TEST_F(RecordingEventsTest, ACloseStopsTheRunAndIsLeftForTheMainLoop) {
  selftest_after([] {
    send_key(XK_7);
    send_close();
  });
  EXPECT_EQ(status_label->text, "selftest: stopped after 1 sample");
  ASSERT_EQ(XPending(display), 1);
  XEvent event;
  XNextEvent(display, &event);
  EXPECT_FALSE(handle_event(event, wm_delete_window)) << "the main loop would not end";
}

}  // namespace
