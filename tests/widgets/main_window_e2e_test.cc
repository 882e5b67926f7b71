// The built program in window mode against a private Xvfb, looked at and driven from a second
// connection as a user's tools would.
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_probe.h"
#include "tests/support/xvfb_environment.h"

namespace {

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

constexpr const char* title = "sparkrec - tool_panels";
constexpr uint32_t white = 0xFFFFFF;
constexpr uint32_t plain_text = 0x141414;  // the "default" style's text without a theme

// The caption labels' boxes, in window coordinates: x, y, width, height.
struct Box {
  const char* caption;
  int x, y, w, h;
};
constexpr Box caption_boxes[] = {
    {"PID:", 20, 17, 115, 22},
    {"Command:", 20, 57, 115, 22},
    {"Interval (s):", 20, 97, 115, 22},
    {"Samples:", 330, 97, 90, 22},
    {"Record CPU/mem, then plot sparklines.", 365, 17, 375, 22},
};

struct WindowProgram : testing::Test {
  Display* probe = nullptr;
  ChildProcess program;
  Window window = 0;

  void SetUp() override {
    probe = XOpenDisplay(nullptr);
    ASSERT_NE(probe, nullptr);
    install_counting_x_error_handler();
  }
  void TearDown() override {
    program.kill_and_reap();
    if (probe) XCloseDisplay(probe);
  }

  // Starts the program with `args` and the toolkit's variables cleared except `set`.
  void launch(const std::vector<std::string>& args, std::vector<std::pair<std::string, std::string>> set = {}) {
    std::vector<std::string> argv = {SPARKREC_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_TRUE(program.start(argv, set,
                              {"QUILLKIT_THEME", "QUILLKIT_RENDER_MODE", "QUILLKIT_ROUNDED", "QUILLKIT_NO_CACHE"}));
  }

  // Waits until the window is mapped and its first caption drawn in `text`.
  void wait_for_window(uint32_t text = plain_text) {
    ASSERT_TRUE(wait_until([&] {
      window = find_window_by_name(probe, title);
      return (window && window_viewable(probe, window)) || !program.running();
    })) << "no window";
    ASSERT_TRUE(program.running()) << program.err;
    ASSERT_TRUE(wait_until([&] { return capture_window(probe, window).count(text, 20, 17, 115, 22) > 0; }))
        << "the labels were never drawn";
  }

  void close_and_expect_zero() {
    send_delete_window(probe, window);
    ASSERT_TRUE(program.wait_exit()) << "still running after WM_DELETE_WINDOW";
    EXPECT_EQ(program.exit_status, 0) << program.err;
  }
};

TEST_F(WindowProgram, OpensTitledWhiteWindowWithLegibleCaptionsAndClosesWithZero) {
  launch({});
  wait_for_window();
  WindowBox box = window_box(probe, window);
  EXPECT_EQ(box.x, 20);
  EXPECT_EQ(box.y, 20);
  EXPECT_EQ(box.width, 760);
  EXPECT_EQ(box.height, 560);

  Capture c = capture_window(probe, window);
  EXPECT_EQ(c.at(700, 300), white);
  EXPECT_EQ(c.at(5, 550), white);
  int ink_inside = 0;
  for (const Box& b : caption_boxes) {
    const int ink = c.count(plain_text, b.x, b.y, b.w, b.h);
    EXPECT_GT(ink, 10) << b.caption;  // legible: a fair number of text pixels, in its own box
    ink_inside += ink;
  }
  EXPECT_EQ(c.count(plain_text, 0, 0, 760, 560), ink_inside);  // no text anywhere else yet
  // Every pixel is the background or text: the caption boxes draw no background of their own.
  EXPECT_EQ(c.count(white, 0, 0, 760, 560) + ink_inside, 760 * 560);
  close_and_expect_zero();
}

TEST_F(WindowProgram, UnreachableDisplayIsReportedWithExitOne) {
  for (const char* name : {":59999", ""}) {
    ChildProcess run;
    ASSERT_TRUE(run.start({SPARKREC_BINARY}, {{"DISPLAY", name}}));
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(run.exit_status, 1) << "DISPLAY=" << name;
    EXPECT_EQ(run.err, "sparkrec: cannot open display\n") << "DISPLAY=" << name;
  }
}

// Cover part of the window with an override-redirect window of our own, then uncover it: the
// Expose that follows must bring back exactly the pixels there were before, in every mode.
struct ExposeInMode : WindowProgram, testing::WithParamInterface<const char*> {};

TEST_P(ExposeInMode, CoverAndUncoverRestoresTheSamePixels) {
  launch({}, {{"QUILLKIT_RENDER_MODE", GetParam()}});
  wait_for_window();
  XSync(probe, False);
  const Capture before = capture_window(probe, window);

  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = 0x0000FF;
  Window cover = XCreateWindow(probe, DefaultRootWindow(probe), 30, 30, 400, 200, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(probe, cover);
  ASSERT_TRUE(wait_until([&] {
    return window_viewable(probe, cover) &&
           capture_window(probe, DefaultRootWindow(probe)).at(200, 100) == 0x0000FF;
  })) << "the cover never showed";
  XUnmapWindow(probe, cover);
  XDestroyWindow(probe, cover);
  XSync(probe, False);

  Capture after;
  EXPECT_TRUE(wait_until([&] {
    after = capture_window(probe, window);
    return after == before;
  })) << "the uncovered part was not restored; text pixels now " << after.count(plain_text, 0, 0, 760, 560)
      << ", before " << before.count(plain_text, 0, 0, 760, 560);
  close_and_expect_zero();
}

INSTANTIATE_TEST_SUITE_P(RenderModes, ExposeInMode, testing::Values("immediate", "dirty", "retained"));

}  // namespace
