// A screenshot that the server refuses, taken on one thread while another waits in XNextEvent on
// the same connection, as the program's main thread does. The refusal must come back as a failed
// capture, every time, and never as a lost connection.
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "frame/screenshot_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_probe.h"
#include "tests/support/xvfb_server.h"

namespace {

const Status xlib_threads = XInitThreads();

// Captures take turns on one connection, each after a 300 ms pause; processes side by side make
// more of them in the same time. Processes, not threads: the capture's error trap is process-wide.
constexpr int processes = 4;
constexpr int captures_each = 12;

// One connection: a window the server cannot read, a thread waiting in XNextEvent, and captures
// on the calling thread. Returns how many failed as captures should.
int refused_captures(const std::string& display_name, const std::string& path) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return -1;
  const int screen = DefaultScreen(display);
  // Larger than the 1280 x 1024 screen: mapped, but the server cannot read it back.
  const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 2000, 1500,
                                            0, 0, WhitePixel(display, screen));
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  XSync(display, False);
  if (!wait_until([&] { return window_viewable(display, window); })) return -1;

  std::atomic<bool> stop{false};
  std::thread events([&] {
    XEvent event;
    while (!stop) XNextEvent(display, &event);
  });
  int failed_as_capture = 0;
  for (int i = 0; i < captures_each; ++i) {
    std::string error;
    XLockDisplay(display);
    const bool written = capture_screenshot(display, window, 0, 0, path, error);
    XUnlockDisplay(display);
    failed_as_capture += !written && error == "XGetImage failed";
  }
  // An event of our own wakes the waiting thread for the last time.
  stop = true;
  XEvent wake{};
  wake.xclient.type = ClientMessage;
  wake.xclient.window = window;
  wake.xclient.format = 32;
  XSendEvent(display, window, False, StructureNotifyMask, &wake);
  XFlush(display);
  events.join();
  XCloseDisplay(display);
  return failed_as_capture;
}

TEST(ScreenshotRace, ARefusedCaptureFailsAsACaptureWhileAnotherThreadWaitsForEvents) {
  ASSERT_NE(xlib_threads, 0);
  XvfbServer server;
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;
  TempDir dir;
  const pid_t parent = getpid();
  pid_t children[processes];
  for (int i = 0; i < processes; ++i) {
    children[i] = fork();
    ASSERT_GE(children[i], 0);
    if (children[i] == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(3);
      const int n = refused_captures(server.display_name, dir.file(std::to_string(i) + ".png"));
      _exit(n == captures_each ? 0 : 2);  // Xlib's own ending of a lost connection is exit(1)
    }
  }
  for (int i = 0; i < processes; ++i) {
    int status = -1;
    const bool ended = wait_until([&] { return waitpid(children[i], &status, WNOHANG) != 0; }, 60);
    if (!ended) kill_and_reap_process(children[i]);
    EXPECT_TRUE(ended) << "process " << i << " hangs";
    const int exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // 1 is Xlib ending the process for a lost connection; 2, a capture not reported as failed.
    EXPECT_EQ(exit_code, 0) << "process " << i;
  }
}

}  // namespace
