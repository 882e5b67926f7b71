// The X fault handlers called as Xlib would call them, each in a child process that they end: the
// line they print, the status, and the event log's shutdown row.
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <string>

#include "app/window_handles.h"
#include "app/x_connection_faults.h"
#include "frame/event_log.h"
#include "tests/support/event_log_rows.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_server.h"

namespace {

// No test here creates a window with this id: it goes into main_window and into hand-built events,
// and some_window + 1, which is 0x1c00008, stands for a window other than the main one.
constexpr Window some_window = 0x1c00007;

struct XConnectionFaultHandlers : testing::Test {
  XvfbServer server;
  Display* connection = nullptr;
  TempDir dir;

  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    connection = XOpenDisplay(server.display_name.c_str());
    ASSERT_NE(connection, nullptr);
    // Set before a death test starts its child, so that the handlers there find this id as the
    // main window.
    main_window = some_window;
  }
  void TearDown() override {
    main_window = 0;
    if (connection) XCloseDisplay(connection);
  }

  XErrorEvent error_event(unsigned char code, XID resource) {
    XErrorEvent event{};
    event.type = 0;
    event.display = connection;
    event.resourceid = resource;
    event.error_code = code;
    event.request_code = X_PolyFillRectangle;
    return event;
  }
};

TEST_F(XConnectionFaultHandlers, EachFaultEndsWithItsLineAndStatusOne) {
  // line is a regular expression matched against the child's stderr; anchored by ^ and $, it must
  // cover all that was printed. The 70 in it is X_PolyFillRectangle, the request that error_event
  // fills in.
  struct Case {
    const char* name;
    unsigned char code;  // 0: the connection is lost
    XID resource;
    const char* line;
  } cases[] = {
      {"the window as a bad drawable", BadDrawable, some_window,
       "^sparkrec: the window was destroyed\n$"},
      {"the window as a bad window", BadWindow, some_window,
       "^sparkrec: the window was destroyed\n$"},
      {"another window", BadWindow, some_window + 1,
       "^sparkrec: X error: BadWindow \\(invalid Window parameter\\) \\(request 70, resource "
       "0x1c00008\\)\n$"},
      {"another error on the window", BadValue, some_window,
       "^sparkrec: X error: BadValue \\(integer parameter out of range for operation\\) "
       "\\(request 70, resource 0x1c00007\\)\n$"},
      {"the connection lost", 0, 0, "^sparkrec: lost the connection to the X display\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = dir.file(std::string(c.name) + ".csv");
    // Runs in the child. The log is opened there, so that the handler has one to end with a
    // shutdown row; status 90 tells a failed open from the expected 1.
    auto fault = [&] {
      std::string error;
      if (!event_log.open(log, "sparkrec", {"process_count", "procs_running"}, error)) _exit(90);
      if (c.code == 0) on_x_io_error(connection);
      XErrorEvent event = error_event(c.code, c.resource);
      on_x_error(connection, &event);
    };
    EXPECT_EXIT(fault(), testing::ExitedWithCode(1), c.line);
    // Read by the parent once the child has ended: a header and a shutdown row, with no sample
    // between them.
    EXPECT_EQ(event_log_shape(read_whole_file(log)), "HS");
  }
}

TEST_F(XConnectionFaultHandlers, ADestroyNotifyEndsOnlyForTheMainWindow) {
  XDestroyWindowEvent other{};
  other.type = DestroyNotify;
  other.window = some_window + 1;
  other.event = other.window;
  EXPECT_TRUE(keep_running_after_destroy(other));

  // This call has to run in a child, since for the main window it ends the process instead of
  // returning true.
  XDestroyWindowEvent own = other;
  own.window = own.event = some_window;
  EXPECT_EXIT(keep_running_after_destroy(own), testing::ExitedWithCode(1),
              "^sparkrec: the window was destroyed\n$");
}

}  // namespace
