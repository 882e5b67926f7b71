// The built program's window when its X connection fails under it: the X server killed, the
// window destroyed by another client, and the program's connection killed by another client,
// each with and without the background worker. Every test runs its own Xvfb, since some of them
// kill it.
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/event_log_rows.h"
#include "tests/support/signal_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_probe.h"
#include "tests/support/xvfb_server.h"

namespace {

constexpr const char* title = "sparkrec - tool_panels";
const std::string lost_connection = "sparkrec: lost the connection to the X display\n";
const std::string window_destroyed = "sparkrec: the window was destroyed\n";

enum class Fault { ServerKilled, WindowDestroyed, ClientKilled };

struct FaultCase {
  const char* name;
  Fault fault;
  bool worker;  // with --logging, so that the background worker runs
  const std::string& message;
};

const FaultCase fault_cases[] = {
    {"ServerKilled", Fault::ServerKilled, false, lost_connection},
    {"ServerKilledWithWorker", Fault::ServerKilled, true, lost_connection},
    {"WindowDestroyed", Fault::WindowDestroyed, false, window_destroyed},
    {"WindowDestroyedWithWorker", Fault::WindowDestroyed, true, window_destroyed},
    {"ClientKilled", Fault::ClientKilled, false, lost_connection},
    {"ClientKilledWithWorker", Fault::ClientKilled, true, lost_connection},
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

struct XConnectionFault : testing::TestWithParam<FaultCase> {
  XvfbServer server;
  Display* probe = nullptr;
  ChildProcess program;
  Window window = 0;
  TempDir dir;

  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    probe = XOpenDisplay(server.display_name.c_str());
    ASSERT_NE(probe, nullptr);
    install_counting_x_error_handler();  // the window may vanish under the probe's queries
  }
  void TearDown() override {
    program.kill_and_reap();
    if (probe) XCloseDisplay(probe);
    server.stop();
  }

  void launch(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {SPARKREC_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_TRUE(program.start(
        argv, {{"DISPLAY", server.display_name}},
        {"QUILLKIT_THEME", "QUILLKIT_RENDER_MODE", "QUILLKIT_ROUNDED", "QUILLKIT_NO_CACHE"}));
  }

  // Until the window is mapped and drawn, so that the fault meets a window in its event loop.
  void wait_for_window() {
    ASSERT_TRUE(wait_until([&] {
      window = find_window_by_name(probe, title);
      return (window && window_viewable(probe, window)) || !program.running();
    })) << "no window";
    ASSERT_TRUE(program.running()) << program.err;
    ASSERT_TRUE(wait_until([&] { return window_has_drawing(probe, window); }))
        << "nothing was drawn";
  }

  void inflict(Fault fault) {
    switch (fault) {
      case Fault::ServerKilled:
        // The probe would meet the same end: it lets go first.
        XCloseDisplay(probe);
        probe = nullptr;
        ASSERT_EQ(signal_process(server.pid, SIGKILL), 0);
        break;
      case Fault::WindowDestroyed:
        XDestroyWindow(probe, window);
        XSync(probe, False);
        break;
      case Fault::ClientKilled:
        XKillClient(probe, window);
        XSync(probe, False);
        break;
    }
  }
};

TEST_P(XConnectionFault, EndsWithOneLineAndStatusOne) {
  const FaultCase& c = GetParam();
  const std::string log = dir.file("events.csv");
  if (c.worker)
    launch({"--logging", log, "--interval", "0.05"});
  else
    launch({});
  wait_for_window();
  if (c.worker) {
    // Well into its loop: the fault may meet a sample row being written.
    ASSERT_TRUE(wait_until([&] {
      return rows_of(event_log_shape(read_whole_file(log)), 's') >= 3;
    })) << program.err;
  }
  inflict(c.fault);
  ASSERT_TRUE(program.wait_exit(30)) << "still running after the fault";
  EXPECT_EQ(program.exit_status, 1);
  EXPECT_EQ(program.err, c.message);
  if (c.worker) {
    const std::string shape = event_log_shape(read_whole_file(log));
    EXPECT_EQ(rows_of(shape, 'H'), 1) << shape;
    EXPECT_EQ(rows_of(shape, 'S'), 1) << shape;
    EXPECT_EQ(rows_of(shape, '?'), 0) << shape;
    EXPECT_EQ(shape.back(), 'S') << shape;
  } else {
    EXPECT_NE(access(log.c_str(), F_OK), 0) << "a log without --logging";
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, XConnectionFault, testing::ValuesIn(fault_cases),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
