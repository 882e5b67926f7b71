// The background worker on a thread of the test process: its rows in the event log, the stop
// signals and their wake-up, and a screenshot taken while this thread keeps using the same display.
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include "frame/background_worker.h"

#include <X11/Xlib.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/redraw_window.h"
#include "app/window_handles.h"
#include "frame/event_log.h"
#include "frame/screenshot_capture.h"
#include "tests/frame/png_decode.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_probe.h"
#include "tests/support/xvfb_environment.h"

namespace {

// As in the program: before any other Xlib call, since two threads share a connection here.
const Status xlib_threads = XInitThreads();

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);


int rows_matching(const std::string& path, const std::string& pattern) {
  int n = 0;
  for (const std::string& line : lines_of(read_whole_file(path)))
    n += std::regex_match(line, std::regex(pattern));
  return n;
}

const std::string sample_row = timestamp_pattern + R"(,sparkrec,sample,[1-9]\d*,\d+)";
const std::string shutdown_row = timestamp_pattern + ",sparkrec,shutdown,,";

// The worker on its own thread. A worker that never ends is left detached, and the test fails.
struct WorkerThread {
  std::atomic<bool> done{false};
  int status = -1;
  std::thread thread;

  void start(Display* display, Window window, const CommonOptions& options) {
    thread = std::thread([this, display, window, options] {
      status = run_background_worker(display, window, options);
      done = true;
    });
  }
  bool finish(double timeout_seconds = 30) {
    if (!wait_until([&] { return done.load(); }, timeout_seconds)) {
      thread.detach();
      return false;
    }
    thread.join();
    return true;
  }
  ~WorkerThread() {
    if (thread.joinable()) thread.detach();
  }
};

// A fresh flag, pipe and handlers for each test; the defaults come back afterwards.
struct StopSignals : testing::Test {
  TempDir dir;
  void SetUp() override {
    stop_requested = 0;
    ASSERT_TRUE(create_wake_pipe());
    install_stop_signal_handlers();
  }
  void TearDown() override {
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    for (int fd : {wake_pipe.read_end, wake_pipe.write_end})
      if (fd >= 0) close(fd);
    wake_pipe = WakePipe{};
    stop_requested = 0;
  }
  bool wake_byte_waiting() {
    pollfd wake{wake_pipe.read_end, POLLIN, 0};
    return poll(&wake, 1, 0) == 1;
  }
};

TEST_F(StopSignals, EachSignalRaisesTheFlagAndWakesThePipeLeavingErrnoAlone) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    stop_requested = 0;
    char drained[16];
    while (read(wake_pipe.read_end, drained, sizeof drained) > 0) {
    }
    errno = EDOM;
    ASSERT_EQ(raise(signal_number), 0);
    EXPECT_EQ(errno, EDOM) << signal_number;
    EXPECT_EQ(stop_requested.load(), 1) << signal_number;
    EXPECT_TRUE(wake_byte_waiting()) << signal_number;
    ASSERT_EQ(read(wake_pipe.read_end, drained, sizeof drained), 1);
    EXPECT_EQ(drained[0], 1);
  }
}

// Started with SIGHUP ignored (nohup), the program keeps ignoring it.
TEST_F(StopSignals, AHangUpIgnoredFromTheStartStaysIgnored) {
  signal(SIGHUP, SIG_IGN);
  install_stop_signal_handlers();
  EXPECT_EQ(signal(SIGHUP, SIG_DFL), SIG_IGN);
  EXPECT_EQ(signal(SIGINT, on_stop_signal), on_stop_signal) << "SIGINT must still be handled";
}

struct WorkerLog : StopSignals {
  std::string path;
  CommonOptions options;
  void SetUp() override {
    StopSignals::SetUp();
    path = dir.file("logs/events.csv");
    std::string error;
    ASSERT_TRUE(event_log.open(path, "sparkrec", {"process_count", "procs_running"}, error))
        << error;
    options.logging_path = path;
  }
  void TearDown() override {
    event_log_shutdown();
    StopSignals::TearDown();
  }
};

TEST_F(WorkerLog, SamplesEveryIntervalUntilStopped) {
  options.interval = 0.05;
  WorkerThread worker;
  worker.start(nullptr, 0, options);
  ASSERT_TRUE(wait_until([&] { return rows_matching(path, sample_row) >= 4; }));
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  ASSERT_TRUE(worker.finish()) << "the worker did not stop";
  EXPECT_EQ(worker.status, 0);
  event_log_shutdown();
  const std::vector<std::string> lines = lines_of(read_whole_file(path));
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines.front(), "timestamp,app,event,process_count,procs_running");
  for (size_t i = 1; i + 1 < lines.size(); ++i)
    EXPECT_TRUE(std::regex_match(lines[i], std::regex(sample_row))) << lines[i];
  EXPECT_TRUE(std::regex_match(lines.back(), std::regex(shutdown_row))) << lines.back();
}

// An hour-long wait, or one as long as a 1e300-second interval, is cut short by the signal.
TEST_F(WorkerLog, AStopSignalWakesALongWaitAtOnce) {
  for (double interval : {3600.0, 1e300}) {
    stop_requested = 0;
    options.interval = interval;
    const int rows_before = rows_matching(path, sample_row);
    WorkerThread worker;
    worker.start(nullptr, 0, options);
    ASSERT_TRUE(wait_until([&] { return rows_matching(path, sample_row) > rows_before; }));
    ASSERT_EQ(kill(getpid(), SIGINT), 0);
    ASSERT_TRUE(worker.finish()) << "still waiting after SIGINT, interval " << interval;
    EXPECT_EQ(worker.status, 0);
    EXPECT_EQ(rows_matching(path, sample_row), rows_before + 1) << "only the first row is due";
  }
}

TEST_F(WorkerLog, WithoutAWakePipeTheStopIsSeenWhenTheWaitEnds) {
  for (int fd : {wake_pipe.read_end, wake_pipe.write_end}) close(fd);
  wake_pipe = WakePipe{};
  options.interval = 0.2;
  WorkerThread worker;
  worker.start(nullptr, 0, options);
  ASSERT_TRUE(wait_until([&] { return rows_matching(path, sample_row) >= 1; }));
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  ASSERT_TRUE(worker.finish()) << "the worker did not stop";
  EXPECT_EQ(worker.status, 0);
}

// Runs `body` in a child process with its standard output on a pipe, which makes that stream
// fully buffered. Returns the exit status (-1 if it did not exit) and what the child printed.
#if defined(__SANITIZE_THREAD__)
// The threads of this process, from /proc/self/task.
int own_thread_count() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(tasks))
    if (entry->d_name[0] != '.') ++count;
  closedir(tasks);
  return count;
}

// ThreadSanitizer starts a thread of its own with the first thread made, and keeps it until the
// process ends: made here, before any test, so that the count it adds is known.
const int threads_at_start = [] {
  std::thread([] {}).join();
  return own_thread_count();
}();
#endif

// Whether a child forked now may start threads of its own: ThreadSanitizer serves no thread
// made after a fork of a process that had others of ours (a worker of an earlier test on its
// way out, or one that lives until the process ends).
bool child_threads_served() {
#if defined(__SANITIZE_THREAD__)
  return wait_until([] { return own_thread_count() <= threads_at_start; }, 2);
#else
  return true;
#endif
}

int in_child(const std::function<void()>& body, std::string& printed) {
  int out[2];
  if (pipe(out) != 0) return -1;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    body();
    _exit(99);  // body ends the process itself
  }
  close(out[1]);
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) printed.append(buffer, n);
  close(out[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(EndProcess, WritesTheShutdownRowFlushesOutputAndSkipsExitHandlers) {
  TempDir dir;
  const std::string path = dir.file("end.csv");
  std::string printed;
  const int status = in_child(
      [&] {
        std::string error;
        if (!event_log.open(path, "sparkrec", {"process_count", "procs_running"}, error)) _exit(90);
        std::atexit(event_log_shutdown);
        std::atexit([] { std::fputs("an exit handler ran\n", stdout); });
        std::fputs("report text still in the buffer\n", stdout);
        end_process(3);
      },
      printed);
  EXPECT_EQ(status, 3);
  EXPECT_EQ(printed, "report text still in the buffer\n");
  const std::vector<std::string> lines = lines_of(read_whole_file(path));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(shutdown_row))) << lines[1];
}

// A screenshot that has finished claims the end while it holds the display lock; a window closed
// meanwhile must not replace its status with 0.
TEST(EndProcess, TheFirstClaimDecidesTheStatus) {
  if (!child_threads_served())
    GTEST_SKIP() << "ThreadSanitizer cannot serve a thread in a child of a process with others";
  std::string printed;
  const int status = in_child(
      [] {
        std::atomic<bool> claimed{false};
        std::thread screenshot([&] {
          claim_process_end();
          claimed = true;
          end_process(7);
        });
        while (!claimed) std::this_thread::yield();
        end_process(0);  // waits for the other thread's end
      },
      printed);
  EXPECT_EQ(status, 7);
}

// The program's own window in this process, its event loop run by this thread while the worker
// photographs the window on another, through the same connection.
struct WorkerScreenshot : testing::Test {
  static inline Atom wm_delete_window = 0;
  static void SetUpTestSuite() {
    CommonOptions options;  // no log, no screenshot: open_main_window starts no worker itself
    ASSERT_EQ(open_main_window(options, wm_delete_window), 0);
    ASSERT_TRUE(wait_until([] { return window_viewable(display, main_window); }));
  }
  static void TearDownTestSuite() {
    if (display) close_main_window();
  }
  // The worker's run returned here instead of ending the process: a later test may end one.
  void TearDown() override { release_process_end_claim(); }
  TempDir dir;

  // Handles events, and asks the server round trips that change nothing, until the worker ends.
  static void run_loop_until(const std::atomic<bool>& done) {
    while (!done) {
      while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        handle_event(event, wm_delete_window);
      }
      Window root, child;
      int root_x, root_y, x, y;
      unsigned mask;
      XQueryPointer(display, main_window, &root, &child, &root_x, &root_y, &x, &y, &mask);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
};

TEST_F(WorkerScreenshot, ThePngIsTheWindowAsTheServerShowsItWhileTheLoopRuns) {
  Display* probe = XOpenDisplay(nullptr);
  ASSERT_NE(probe, nullptr);
  redraw_window();
  XSync(display, False);
  ASSERT_TRUE(wait_until(
      [&] { return capture_window(probe, main_window).count(0x141414, 20, 17, 115, 22) > 0; }));
  const Capture shown = capture_window(probe, main_window);

  CommonOptions options;
  options.screenshot_path = dir.file("shots/window.png");
  options.verbosity = -1;
  WorkerThread worker;
  worker.start(display, main_window, options);
  run_loop_until(worker.done);
  ASSERT_TRUE(worker.finish());
  EXPECT_EQ(worker.status, 0);

  const DecodedPng png = decode_png_file(options.screenshot_path);
  ASSERT_TRUE(png.ok) << png.error;
  EXPECT_TRUE(png.rgb8);
  EXPECT_EQ(png.width, shown.width);
  EXPECT_EQ(png.height, shown.height);
  EXPECT_TRUE(png.rgb == capture_rgb(shown)) << "the PNG differs from the window";
  XCloseDisplay(probe);
}

// Windows of the test's own, on the same connection as the main window.
TEST_F(WorkerScreenshot, UnreadableOrBlackWindowsFailWithoutAFile) {
  const int screen = DefaultScreen(display);
  const std::string path = dir.file("x.png");
  std::string error;

  // Never mapped: the server refuses to read it, which must not end the process.
  Window unmapped = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 50, 40, 0, 0,
                                        WhitePixel(display, screen));
  XLockDisplay(display);
  EXPECT_FALSE(capture_screenshot(display, unmapped, 0, 0, path, error));
  XUnlockDisplay(display);
  EXPECT_EQ(error, "XGetImage failed");

  // Gone: its attributes cannot be read either, and the fallback size 0 x 0 holds nothing.
  Window gone = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 50, 40, 0, 0,
                                    WhitePixel(display, screen));
  XDestroyWindow(display, gone);
  XLockDisplay(display);
  EXPECT_FALSE(capture_screenshot(display, gone, 0, 0, path, error));
  XUnlockDisplay(display);
  EXPECT_EQ(error, "XGetImage failed");

  // A window that stays black through all three captures.
  Window black = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 50, 40, 0, 0,
                                     BlackPixel(display, screen));
  XMapWindow(display, black);
  XSync(display, False);
  ASSERT_TRUE(wait_until([&] { return window_viewable(display, black); }));
  XLockDisplay(display);
  EXPECT_FALSE(capture_screenshot(display, black, 0, 0, path, error));
  XUnlockDisplay(display);
  EXPECT_EQ(error, "screenshot is solid black after retries");
  EXPECT_EQ(access(path.c_str(), F_OK), -1) << "a file was written";

  XDestroyWindow(display, unmapped);
  XDestroyWindow(display, black);
  XSync(display, False);
}

}  // namespace
