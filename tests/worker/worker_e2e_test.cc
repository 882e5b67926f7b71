// The built program's background worker end to end, on a private Xvfb: the screenshot against the
// window as the server shows it, failed screenshots, the event log's rows, stop signals, a stall,
// and the window closed while the worker runs.
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include <X11/Xlib.h>
#include <signal.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "tests/frame/png_decode.h"
#include "tests/support/child_process.h"
#include "tests/support/event_log_rows.h"
#include "tests/support/program_window_test.h"
#include "tests/support/signal_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"
#include "tests/support/wait_until.h"
#include "tests/support/window_looks.h"
#include "tests/support/x_probe.h"
#include "tests/support/xvfb_environment.h"

namespace {

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

const std::string header = "timestamp,app,event,process_count,procs_running";
const std::regex sample_row(timestamp_pattern + R"(,sparkrec,sample,[1-9]\d*,\d+)");
const std::regex shutdown_row(timestamp_pattern + ",sparkrec,shutdown,,");

// What a log holds, row by row: 'H' header, 's' sample, 'S' shutdown, '?' anything else.
std::string log_shape(const std::string& path) {
  std::string shape;
  for (const std::string& line : lines_of(read_whole_file(path))) {
    if (line == header)
      shape += 'H';
    else if (std::regex_match(line, sample_row))
      shape += 's';
    else if (std::regex_match(line, shutdown_row))
      shape += 'S';
    else
      shape += '?';
  }
  return shape;
}

struct WorkerProgram : ProgramWindowTest {
  TempDir dir;

  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    ProgramWindowTest::SetUp();
  }

  void launch(const std::vector<std::string>& args) { start_program(args); }

  // Waits until the window is mapped and has something on it besides its background.
  void wait_for_window() {
    wait_for_mapped_window();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wait_until([&] { return window_has_drawing(probe, window); }))
        << "nothing was drawn";
  }

  void wait_for_rows(const std::string& log, char row, int count) {
    ASSERT_TRUE(wait_until([&] { return rows_of(log_shape(log), row) >= count; }))
        << "log so far: " << log_shape(log) << "\n"
        << program.err;
  }

  void expect_exit(int status) {
    ASSERT_TRUE(program.wait_exit()) << "still running";
    EXPECT_EQ(program.exit_status, status) << program.err;
  }
};

// The window's look is checked through --screenshot: the PNG must be what the server shows.
struct ScreenshotLook : WorkerProgram, testing::WithParamInterface<const char*> {};

TEST_P(ScreenshotLook, ThePngEqualsTheWindowAsShown) {
  const std::string shot = dir.file("shots/look.png");
  std::vector<std::string> args = {"--screenshot", shot};
  if (std::strlen(GetParam()) > 0) args = {"--theme", GetParam(), "--screenshot", shot};
  const auto started = std::chrono::steady_clock::now();
  launch(args);
  wait_for_window();
  // The last picture seen before the program ended is the one its own capture saw.
  Capture shown;
  while (program.running()) {
    Capture c = capture_window(probe, window);
    if (!c.pixels.empty()) shown = std::move(c);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(program.exit_status, 0) << program.err;
  EXPECT_EQ(program.err, "screenshot written to " + shot + "\n");
  EXPECT_GE(seconds, 2.0) << "the screenshot is taken two seconds after start";

  ASSERT_FALSE(shown.pixels.empty());
  const DecodedPng png = decode_png_file(shot);
  ASSERT_TRUE(png.ok) << png.error;
  EXPECT_TRUE(png.rgb8);
  EXPECT_EQ(png.width, 760);
  EXPECT_EQ(png.height, 560);
  EXPECT_EQ(png.width, shown.width);
  EXPECT_EQ(png.height, shown.height);
  EXPECT_TRUE(png.rgb == capture_rgb(shown)) << "the PNG differs from the window";
}

INSTANTIATE_TEST_SUITE_P(Themes, ScreenshotLook, testing::Values("", "nord", "github-light"),
                         LookName());

TEST_F(WorkerProgram, QuietWritesTheScreenshotWithoutALine) {
  const std::string shot = dir.file("quiet.png");
  launch({"--quiet", "--screenshot", shot});
  expect_exit(0);
  EXPECT_EQ(program.err, "");
  EXPECT_TRUE(decode_png_file(shot).ok);
}

// Whatever the verbosity, a failed screenshot is reported, ends with 1, and the log still closes.
TEST_F(WorkerProgram, FailedScreenshotsExitOneWithTheReason) {
  write_whole_file(dir.file("plain"), "not a directory");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--screenshot", dir.file("plain/x.png")},
       "cannot write screenshot " + dir.file("plain/x.png")},
      {{"--quiet", "--screenshot", "/dev/full"},
       "cannot write screenshot /dev/full: " + std::string(strerror(ENOSPC))},
      // Larger than the 1280 x 1024 screen: the server cannot read it back.
      {{"--geometry", "2000x1500", "--screenshot", dir.file("big.png")}, "XGetImage failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string log = dir.file("failed.csv");
    std::vector<std::string> args = {"--logging", log};
    args.insert(args.end(), c.args.begin(), c.args.end());
    launch(args);
    expect_exit(1);
    EXPECT_EQ(program.err, "error: " + c.message + "\n");
    const std::string shape = log_shape(log);
    ASSERT_FALSE(shape.empty());
    EXPECT_EQ(shape.back(), 'S') << shape;
  }
  EXPECT_EQ(access(dir.file("big.png").c_str(), F_OK), -1) << "a failed capture wrote a file";
  EXPECT_EQ(log_shape(dir.file("failed.csv")), "HsSsSsS");
}

TEST_F(WorkerProgram, LoggingWithScreenshotSamplesEveryHalfSecondUntilTheShot) {
  const std::string log = dir.file("logs/run.csv");
  launch({"--logging", log, "--interval", "0.5", "--screenshot", dir.file("shot.png")});
  expect_exit(0);
  // Samples at 0, 0.5, 1.0 and 1.5 s; the screenshot at 2 s comes before the sample due then.
  EXPECT_EQ(log_shape(log), "HssssS");
  EXPECT_TRUE(decode_png_file(dir.file("shot.png")).ok);
}

// An interval of an hour, or of 1e300 seconds: only the signal can end the wait in time.
struct StopSignal : WorkerProgram, testing::WithParamInterface<int> {};

TEST_P(StopSignal, EndsALoggingWindowAtOnceWithTheShutdownRow) {
  for (const char* interval : {"3600", "1e300"}) {
    SCOPED_TRACE(interval);
    const std::string log = dir.file(std::string("signal-") + interval + ".csv");
    launch({"--logging", log, "--interval", interval});
    wait_for_window();
    wait_for_rows(log, 's', 1);
    ASSERT_EQ(signal_process(program.pid, GetParam()), 0);
    expect_exit(0);
    EXPECT_EQ(log_shape(log), "HsS");
    EXPECT_EQ(program.err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string("SIG") + sigabbrev_np(info.param);
                         });

TEST_F(WorkerProgram, AStalledWorkerWritesOneRowOnResumptionNotOnePerMissedInterval) {
  const std::string log = dir.file("stall.csv");
  launch({"--logging", log, "--interval", "0.5"});
  wait_for_window();
  wait_for_rows(log, 's', 2);
  ASSERT_EQ(signal_process(program.pid, SIGSTOP), 0);
  const int before = rows_of(log_shape(log), 's');
  // Stopped for six intervals; the time passing is itself what is waited for.
  const auto resume_at = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  ASSERT_TRUE(wait_until([&] { return std::chrono::steady_clock::now() >= resume_at; }, 10));
  ASSERT_EQ(signal_process(program.pid, SIGCONT), 0);
  wait_for_rows(log, 's', before + 1);
  ASSERT_EQ(signal_process(program.pid, SIGTERM), 0);
  expect_exit(0);
  const std::string shape = log_shape(log);
  // One row on resumption, perhaps the next regular one before SIGTERM arrived; never six.
  EXPECT_LE(rows_of(shape, 's') - before, 2) << shape;
  EXPECT_EQ(shape.back(), 'S') << shape;
}

TEST_F(WorkerProgram, ClosedByTheWindowManagerWhileTheWorkerRuns) {
  const std::string log = dir.file("close.csv");
  launch({"--logging", log, "--interval", "0.05"});
  wait_for_window();
  wait_for_rows(log, 's', 3);
  send_delete_window(probe, window);
  expect_exit(0);
  const std::string shape = log_shape(log);
  EXPECT_EQ(rows_of(shape, 'S'), 1) << shape;
  EXPECT_EQ(shape.back(), 'S') << shape;
  EXPECT_EQ(rows_of(shape, '?'), 0) << shape;
  EXPECT_EQ(program.err, "");
}

// Closed while a screenshot is still to come, or already being taken: exit 0 and one shutdown
// row either way, and a PNG, if there is one, is whole.
TEST_F(WorkerProgram, ClosedWithAScreenshotPending) {
  const std::string log = dir.file("pending.csv");
  const std::string shot = dir.file("pending.png");
  launch({"--logging", log, "--interval", "0.5", "--screenshot", shot});
  wait_for_window();
  send_delete_window(probe, window);
  expect_exit(0);
  const std::string shape = log_shape(log);
  EXPECT_EQ(rows_of(shape, 'S'), 1) << shape;
  EXPECT_EQ(shape.back(), 'S') << shape;
  if (access(shot.c_str(), F_OK) == 0) {
    EXPECT_TRUE(decode_png_file(shot).ok);
  }
}

TEST_F(WorkerProgram, ASecondRunAppendsWithoutASecondHeader) {
  const std::string log = dir.file("twice.csv");
  for (int run = 0; run < 2; ++run) {
    launch({"--quiet", "--logging", log, "--screenshot", dir.file("twice.png")});
    expect_exit(0);
  }
  const std::string shape = log_shape(log);
  EXPECT_EQ(shape.substr(0, 1), "H");
  EXPECT_EQ(rows_of(shape, 'H'), 1) << shape;
  EXPECT_EQ(rows_of(shape, 'S'), 2) << shape;
  EXPECT_EQ(shape.back(), 'S') << shape;
}

}  // namespace

namespace {

// A stop signal that ends the window in the middle of a recording from the Command field ends
// the command's whole tree first: nothing it started outlives the window. With a log the worker
// ends the window (exit 0); without one the signal's default action does, after the tree.
struct RecordingStopped : WorkerProgram, testing::WithParamInterface<bool> {};

TEST_P(RecordingStopped, ByASignalTheCommandsTreeGoesFirst) {
  const bool logging = GetParam();
  const std::string log = dir.file("events.csv");
  const std::string pidfile = dir.file("busy.pid");
  launch(logging ? std::vector<std::string>{"--logging", log} : std::vector<std::string>{});
  wait_for_window();
  // The Command field, then Return in it: a recording of 20 samples, 0.5 s apart.
  click(300, 68);
  user({"type", "--delay", "5", "sha256sum /dev/zero & echo $! > " + pidfile + "; wait"});
  user({"key", "Return"});
  pid_t busy = 0;
  ASSERT_TRUE(wait_until([&] {
    busy = std::atoi(read_whole_file(pidfile).c_str());
    return busy > 0;
  })) << "the recording did not start its command";
  ASSERT_EQ(signal_process(program.pid, SIGTERM), 0);
  ASSERT_TRUE(program.wait_exit()) << "still running";
  if (logging) {
    EXPECT_EQ(program.exit_status, 0) << program.err;
    EXPECT_EQ(log_shape(log).back(), 'S');
  } else {
    EXPECT_EQ(program.term_signal, SIGTERM) << program.err;
  }
  // Killed, it may still wait a moment as a zombie for whoever reaps the orphans.
  EXPECT_TRUE(wait_until([&] { return kill(busy, 0) != 0 && errno == ESRCH; }, 10))
      << "the command outlived the window";
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutLog, RecordingStopped, testing::Values(true, false));

}  // namespace
