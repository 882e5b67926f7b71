// The built program's themed window made 16000 x 16000 by another client (as a window manager
// may, past what --geometry allows) and then its usual size again, in two render modes: its
// resident memory, read from /proc before, at and after, stays what a window of the screen's
// size costs, and comes back to within a few MB of where it began.
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/program_window_test.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"
#include "tests/support/window_places.h"
#include "tests/support/x_probe.h"
#include "tests/support/xdotool.h"
#include "tests/support/xvfb_environment.h"

namespace {

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// The process's resident set in kB, from its status file.
long resident_kb(pid_t pid) {
  const std::string status = read_whole_file("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find("VmRSS:");
  return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

// The PID field's pixels only: a capture of the whole window at 16000 x 16000 would be a
// gigabyte in the test itself.
std::vector<unsigned long> pid_field_pixels(Display* display, Window window) {
  std::vector<unsigned long> pixels;
  XSync(display, False);
  XImage* image = XGetImage(display, window, 145, 12, 200, 32, AllPlanes, ZPixmap);
  if (image == nullptr) return pixels;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 200; ++x) pixels.push_back(XGetPixel(image, x, y));
  XDestroyImage(image);
  return pixels;
}

struct WindowSizeMemory : ProgramWindowTest, testing::WithParamInterface<const char*> {
  void TearDown() override {
    if (window != 0 && program.running()) {
      send_delete_window(probe, window);
      program.wait_exit(30);
    }
    ProgramWindowTest::TearDown();
  }

  // Types a digit into the PID field and waits until it shows: every event before it, a resize
  // and its redraw among them, has been handled by then.
  void type_and_wait(const char* digit) {
    const std::vector<unsigned long> before = pid_field_pixels(probe, window);
    user({"mousemove", "--window", std::to_string(window), std::to_string(pid_x),
          std::to_string(pid_y), "click", "1", "key", digit});
    ASSERT_TRUE(wait_until([&] {
      return !program.running() || pid_field_pixels(probe, window) != before;
    })) << "the key never showed";
    ASSERT_TRUE(program.running()) << program.err;
  }

  void resize_to(int width, int height) {
    user({"windowsize", std::to_string(window), std::to_string(width), std::to_string(height)});
    ASSERT_TRUE(wait_until([&] {
      const WindowBox box = window_box(probe, window);
      return box.width == width && box.height == height;
    }));
  }
};

TEST_P(WindowSizeMemory, AGiantWindowCostsWhatItsScreenHolds) {
  start_window({}, {{"QUILLKIT_THEME", "nord"}, {"QUILLKIT_RENDER_MODE", GetParam()}});
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(wait_until([&] { return window_has_drawing(probe, window); }));
  type_and_wait("1");
  ASSERT_FALSE(HasFatalFailure());
  const long before = resident_kb(program.pid);
  ASSERT_GT(before, 0);

  resize_to(16000, 16000);
  ASSERT_FALSE(HasFatalFailure());
  type_and_wait("2");
  ASSERT_FALSE(HasFatalFailure());
  const long at = resident_kb(program.pid);

  resize_to(760, 560);
  ASSERT_FALSE(HasFatalFailure());
  type_and_wait("3");
  ASSERT_FALSE(HasFatalFailure());
  const long after = resident_kb(program.pid);

  // A 1280 x 1024 screen's frame is 5 MB; a gigabyte was the cost of drawing all 16000 x 16000.
  EXPECT_LT(at - before, 64 * 1024) << "before " << before << " kB, at " << at << " kB";
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps what is freed in its quarantine and its own pools: no measure of what
  // the program gives back.
  (void)after;
#else
  EXPECT_LT(after - before, 6 * 1024) << "before " << before << " kB, after " << after << " kB";
#endif
}

INSTANTIATE_TEST_SUITE_P(RenderModes, WindowSizeMemory, testing::Values("retained", "immediate"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
