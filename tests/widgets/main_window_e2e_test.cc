// The built program in window mode against a private Xvfb, looked at and driven from a second
// connection as a user's tools would.
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include <X11/Xlib.h>

#include <cstdlib>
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
  void launch(const std::vector<std::string>& args,
              std::vector<std::pair<std::string, std::string>> set = {}) {
    std::vector<std::string> argv = {SPARKREC_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    // The child removes after it sets: a variable given in `set` must not be on that list.
    std::vector<std::string> cleared;
    for (const char* name :
         {"QUILLKIT_THEME", "QUILLKIT_RENDER_MODE", "QUILLKIT_ROUNDED", "QUILLKIT_NO_CACHE"}) {
      bool given = false;
      for (const auto& [set_name, value] : set) given = given || set_name == name;
      if (!given) cleared.push_back(name);
    }
    ASSERT_TRUE(program.start(argv, set, cleared));
  }

  // Waits until the window is mapped and its first caption drawn in `text`.
  void wait_for_window(uint32_t text = plain_text) {
    ASSERT_TRUE(wait_until([&] {
      window = find_window_by_name(probe, title);
      return (window && window_viewable(probe, window)) || !program.running();
    })) << "no window";
    ASSERT_TRUE(program.running()) << program.err;
    ASSERT_TRUE(wait_until([&] {
      return capture_window(probe, window).count(text, 20, 17, 115, 22) > 0;
    })) << "the labels were never drawn";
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
  EXPECT_EQ(window_box(probe, window), (WindowBox{20, 20, 760, 560}));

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

// With the caches off every style loads its own font; the window looks the same, and the fonts
// are freed with the display (in a LeakSanitizer build a leak would change the exit code).
TEST_F(WindowProgram, CachesOffDrawsTheSameWindowAndEndsClean) {
  launch({});
  wait_for_window();
  const Capture cached = capture_window(probe, window);
  close_and_expect_zero();
  EXPECT_EQ(program.err, "");

  launch({}, {{"QUILLKIT_NO_CACHE", "1"}});
  wait_for_window();
  EXPECT_EQ(capture_window(probe, window), cached);
  close_and_expect_zero();
  EXPECT_EQ(program.err, "");
}

TEST_F(WindowProgram, UnreachableDisplayIsReportedWithExitOne) {
  // A screen the test's own server does not have, rather than a display number someone else
  // might be using.
  const std::string missing_screen = std::string(std::getenv("DISPLAY")) + ".7";
  for (const std::string& name : {missing_screen, std::string()}) {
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
  Window cover =
      XCreateWindow(probe, DefaultRootWindow(probe), 30, 30, 400, 200, 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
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
  })) << "the uncovered part was not restored; text pixels now "
      << after.count(plain_text, 0, 0, 760, 560) << ", before "
      << before.count(plain_text, 0, 0, 760, 560);
  close_and_expect_zero();
}

TEST_F(WindowProgram, ThemeNordPaintsItsBackgroundAndText) {
  launch({"--theme", "nord"});
  wait_for_window(0xECEFF4);  // the palette's foreground
  Capture c = capture_window(probe, window);
  EXPECT_EQ(c.at(700, 300), 0x2E3440u);
  EXPECT_EQ(c.at(5, 550), 0x2E3440u);
  for (const Box& b : caption_boxes)
    EXPECT_GT(c.count(0xECEFF4, b.x, b.y, b.w, b.h), 10) << b.caption;
  close_and_expect_zero();
}

TEST_F(WindowProgram, GeometryResizesTheWindowNotTheLayout) {
  launch({"--geometry", "1024x768"});
  wait_for_window();
  EXPECT_EQ(window_box(probe, window), (WindowBox{20, 20, 1024, 768}));
  Capture c = capture_window(probe, window);
  for (const Box& b : caption_boxes)
    EXPECT_GT(c.count(plain_text, b.x, b.y, b.w, b.h), 10) << b.caption;
  EXPECT_EQ(c.count(white, 760, 0, 264, 768) + c.count(white, 0, 560, 760, 208),
            264 * 768 + 760 * 208);
  close_and_expect_zero();
}

TEST_F(WindowProgram, FullscreenFillsTheScreenLessTheBorder) {
  launch({"--fullscreen"});
  wait_for_window();
  EXPECT_EQ(window_box(probe, window),
            (WindowBox{0, 0, DisplayWidth(probe, DefaultScreen(probe)) - 2,
                       DisplayHeight(probe, DefaultScreen(probe)) - 2}));
  close_and_expect_zero();
}

TEST_F(WindowProgram, LogWithForeignHeaderIsRefusedUntouched) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string log = dir.file("events.csv");
  const std::string foreign = "time,what\n2024-01-01T00:00:00Z,x\n";
  write_whole_file(log, foreign);
  launch({"--logging", log});
  ASSERT_TRUE(program.wait_exit());
  EXPECT_EQ(program.exit_status, 2);
  EXPECT_EQ(program.err,
            "error: logging file " + log +
                " exists with different header 'time,what', expected "
                "'timestamp,app,event,process_count,procs_running'; refusing to append/truncate\n");
  EXPECT_EQ(read_whole_file(log), foreign);
}

TEST_F(WindowProgram, ClosingWithLogWritesTheShutdownRow) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string log = dir.file("logs/events.csv");  // the missing directory is created
  launch({"--logging", log});
  wait_for_window();
  close_and_expect_zero();
  const std::string content = read_whole_file(log);
  const std::string header = "timestamp,app,event,process_count,procs_running\n";
  ASSERT_EQ(content.substr(0, header.size()), header);
  ASSERT_GE(content.size(), header.size() + 2);
  const size_t last_start = content.rfind('\n', content.size() - 2) + 1;
  const std::string last = content.substr(last_start);
  EXPECT_EQ(last.size(), std::string("2024-05-01T12:00:07Z,sparkrec,shutdown,,\n").size()) << last;
  EXPECT_EQ(last.substr(20), ",sparkrec,shutdown,,\n") << last;
}

INSTANTIATE_TEST_SUITE_P(RenderModes, ExposeInMode,
                         testing::Values("immediate", "dirty", "retained"));

}  // namespace
