// The built program in window mode against a private Xvfb, looked at and driven from a second
// connection as a user's tools would.
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/program_window_test.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_probe.h"
#include "tests/support/xdotool.h"
#include "tests/support/xvfb_environment.h"

namespace {

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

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

struct WindowProgram : ProgramWindowTest {
  // Starts the program with `args` and the toolkit's variables cleared except `set`.
  void launch(const std::vector<std::string>& args,
              const std::vector<std::pair<std::string, std::string>>& set = {}) {
    start_program(args, set);
  }

  // Waits until the window is mapped and its first caption drawn in `text`.
  void wait_for_window(uint32_t text = plain_text) {
    wait_for_mapped_window();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wait_until([&] {
      return capture_window(probe, window).count(text, 20, 17, 115, 22) > 0;
    })) << "the labels were never drawn";
  }

  // The window once it has settled: the summary line, drawn last, holds text, and the picture
  // has not changed for a while (the first Expose redraws the whole window once more).
  Capture settled_capture(uint32_t text = plain_text) {
    Capture previous;
    int unchanged = 0;
    EXPECT_TRUE(wait_until([&] {
      Capture now = capture_window(probe, window);
      if (now == previous && now.count(text, 20, 520, 720, 22) > 0) return ++unchanged >= 20;
      unchanged = 0;
      previous = std::move(now);
      return false;
    })) << "the window never settled";
    return previous;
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
  EXPECT_EQ(c.at(750, 300), white);  // right of the report view
  EXPECT_EQ(c.at(5, 550), white);
  for (const Box& b : caption_boxes) {
    const int ink = c.count(plain_text, b.x, b.y, b.w, b.h);
    EXPECT_GT(ink, 10) << b.caption;  // legible: a fair number of text pixels, in its own box
    // Every pixel is the background or text: the caption labels draw no background of their own.
    EXPECT_EQ(c.count(white, b.x, b.y, b.w, b.h) + ink, b.w * b.h) << b.caption;
  }
  close_and_expect_zero();
}

// With the caches off every style loads its own font; the window looks the same, and the fonts
// are freed with the display (in a LeakSanitizer build a leak would change the exit code).
TEST_F(WindowProgram, CachesOffDrawsTheSameWindowAndEndsClean) {
  launch({});
  wait_for_window();
  const Capture cached = settled_capture();
  close_and_expect_zero();
  EXPECT_EQ(program.err, "");

  launch({}, {{"QUILLKIT_NO_CACHE", "1"}});
  wait_for_window();
  EXPECT_TRUE(wait_until([&] { return capture_window(probe, window) == cached; }))
      << "the window without caches differs";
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
  // The first caption is drawn before the rest: on a loaded machine a capture taken then holds
  // half a window.
  const Capture before = settled_capture();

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
  EXPECT_EQ(c.at(750, 300), 0x2E3440u);
  EXPECT_EQ(c.at(5, 550), 0x2E3440u);
  for (const Box& b : caption_boxes)
    EXPECT_GT(c.count(0xECEFF4, b.x, b.y, b.w, b.h), 10) << b.caption;
  close_and_expect_zero();
}

// The rows above the report keep their places; the Command field, the status line, the chart, the
// report view and the summary line take the width and height beyond 760 x 560.
TEST_F(WindowProgram, GeometryGivesTheReportRowsTheRoomBeyondTheLayout) {
  launch({"--geometry", "1024x768"});
  wait_for_window();
  EXPECT_EQ(window_box(probe, window), (WindowBox{20, 20, 1024, 768}));
  const Capture c = settled_capture();
  for (const Box& b : caption_boxes)
    EXPECT_GT(c.count(plain_text, b.x, b.y, b.w, b.h), 10) << b.caption;
  // Right of the rows above the report only the Command field, which stretches to 20 pixels
  // short of the right edge.
  EXPECT_EQ(c.count(white, 760, 0, 264, 50), 264 * 50);
  EXPECT_EQ(c.count(white, 760, 86, 264, 100), 264 * 100);
  EXPECT_EQ(c.at(1024 - 20, 68), 0x3C3C3Cu);
  EXPECT_EQ(c.at(1024 - 19, 68), white);
  // The chart's and the report view's outlines reach 20 pixels short of the right edge: the
  // chart from y 212 down half the extra height (to 492), the report view below it (to 716).
  constexpr uint32_t outline = 0x3C3C3C;
  const int right_edge = 1024 - 20;
  for (int y : {220, 300, 480, 510, 600, 710})
    EXPECT_EQ(c.at(right_edge, y), outline) << "right edge at y " << y;
  EXPECT_EQ(c.at(right_edge + 1, 300), white);
  EXPECT_EQ(c.at(600, 492), outline);  // the chart's bottom
  EXPECT_EQ(c.at(600, 500), outline);  // the report view's top
  EXPECT_EQ(c.at(600, 716), outline);  // and its bottom
  // The summary line at the bottom: its text 48 pixels below where it stands at 760 x 560.
  EXPECT_GT(c.count(plain_text, 20, 728, 720, 22), 30);

  // Made smaller, as a window manager would, the rows follow: the right edges 20 pixels short of
  // the new width, the summary line 18 pixels from the new bottom.
  XResizeWindow(probe, window, 900, 600);
  XSync(probe, False);
  EXPECT_TRUE(shows([&](const Capture& now) {
    return now.width == 900 && now.at(880, 300) == outline && now.at(881, 300) == white &&
           now.count(plain_text, 20, 560, 720, 22) > 30;
  })) << "the layout did not follow the new size";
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

// Input through the server's XTEST extension, as a user gives it; the program answers with
// redrawn pixels, looked at from the probe's connection.
constexpr uint32_t focus_border = 0x3C78C8;  // an entry's border while focused
constexpr uint32_t selection = 0xB4CDF5;
constexpr uint32_t button_fill = 0xE1E1E1, button_pressed = 0x787878;
// Under the pointer the face is a little lighter; the focus ring is in the focus colour.
constexpr uint32_t button_hovered = 0xEDEDED, focus_ring = 0x3C78C8;

// The PID entry: x 145 to 345, y 12 to 44; its text starts 8 pixels in, 7 pixels a byte.
constexpr int pid_text_x = 145 + 8, cell = 7, text_top = 12 + 9, text_rows = 13;

std::string at(Window window, int x, int y) {
  return "mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " +
         std::to_string(y);
}

std::vector<std::string> words(const std::string& command) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < command.size()) {
    size_t end = command.find(' ', start);
    if (end == std::string::npos) end = command.size();
    if (end > start) out.push_back(command.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Ink of the text in byte cell i of the PID entry, its caret column left out.
int glyph_ink(const Capture& c, int i) {
  return c.count(plain_text, pid_text_x + i * cell + 1, text_top, cell - 1, text_rows);
}

TEST_F(WindowProgram, ClickTypeEditAndDragSelectInAnEntry) {
  launch({});
  wait_for_window();
  Capture c;
  auto shows = [&](const std::function<bool(const Capture&)>& condition) {
    return wait_until([&] {
      c = capture_window(probe, window);
      return condition(c);
    });
  };

  ASSERT_EQ(xdotool(words(at(window, 200, 28) + " click 1")), "");
  ASSERT_TRUE(shows([](const Capture& c) { return c.count(focus_border, 143, 10, 204, 36) > 600; }))
      << "the click did not focus the PID entry";
  // The placeholder gives way to the typed text, one glyph per byte cell.
  ASSERT_EQ(xdotool({"type", "--delay", "10", "12345"}), "");
  ASSERT_TRUE(shows([](const Capture& c) { return glyph_ink(c, 4) > 5; })) << "no text typed";
  for (int i = 0; i < 5; ++i) EXPECT_GT(glyph_ink(c, i), 5) << i;
  EXPECT_EQ(c.count(0x969696, 145, 12, 200, 32), 0);

  ASSERT_EQ(xdotool({"key", "BackSpace"}), "");
  ASSERT_TRUE(shows([](const Capture& c) { return glyph_ink(c, 4) == 0; })) << "BackSpace";
  EXPECT_GT(glyph_ink(c, 3), 5);

  // Drag from after the first byte to after the third: bytes 1 and 2 are highlighted.
  const std::string from = at(window, pid_text_x + cell, 28);
  const std::string to = at(window, pid_text_x + 3 * cell, 28);
  ASSERT_EQ(xdotool(words(from + " mousedown 1 " + to + " mouseup 1")), "");
  ASSERT_TRUE(shows([](const Capture& c) { return c.count(selection, 145, 12, 200, 32) > 100; }))
      << "no selection";
  int left = 760, right = -1;
  for (int y = 12; y < 44; ++y)
    for (int x = 145; x < 345; ++x)
      if (c.at(x, y) == selection) left = std::min(left, x), right = std::max(right, x);
  EXPECT_EQ(left, pid_text_x + cell);
  EXPECT_EQ(right, pid_text_x + 3 * cell - 1);

  // Typing replaces the selection: "1x4", with the fourth cell empty.
  ASSERT_EQ(xdotool({"type", "x"}), "");
  ASSERT_TRUE(shows([](const Capture& c) { return c.count(selection, 145, 12, 200, 32) == 0; }));
  ASSERT_TRUE(shows([](const Capture& c) { return glyph_ink(c, 3) == 0; }));
  for (int i = 0; i < 3; ++i) EXPECT_GT(glyph_ink(c, i), 5) << i;
  close_and_expect_zero();
}

TEST_F(WindowProgram, ButtonDrawsPressedWhileHeldInsideOrOutside) {
  launch({});
  wait_for_window();
  auto count_in = [&](uint32_t colour, int x0, int x1) {
    return capture_window(probe, window).count(colour, x0, 140, x1 - x0, 34);
  };
  ASSERT_GT(count_in(button_fill, 20, 170), 4000);

  // Press and release inside "Record".
  ASSERT_EQ(xdotool(words(at(window, 95, 157) + " mousedown 1")), "");
  ASSERT_TRUE(wait_until([&] { return count_in(button_pressed, 20, 170) > 4000; }))
      << "not drawn pressed";
  ASSERT_EQ(xdotool({"mouseup", "1"}), "");
  ASSERT_TRUE(wait_until([&] { return count_in(button_pressed, 20, 170) == 0; }));
  // Released with the pointer still on it: the lighter face under the pointer.
  EXPECT_GT(count_in(button_hovered, 20, 170), 3500);
  // The focus mark, 3 pixels inside the left edge.
  EXPECT_EQ(capture_window(probe, window).count(focus_ring, 23, 148, 1, 20), 20);

  // Press inside "Run selftest", move off it and release there: pressed until the release.
  ASSERT_EQ(xdotool(words(at(window, 255, 157) + " mousedown 1 " + at(window, 255, 300))), "");
  ASSERT_TRUE(wait_until([&] { return count_in(button_pressed, 180, 330) > 4000; }));
  ASSERT_EQ(xdotool({"mouseup", "1"}), "");
  ASSERT_TRUE(wait_until([&] { return count_in(button_pressed, 180, 330) == 0; }));
  EXPECT_EQ(count_in(button_pressed, 20, 530), 0);
  close_and_expect_zero();
}

// After editing, hiding and showing part of the window must bring back exactly the edited
// picture: the redraws that followed the input refreshed the retained one.
TEST_P(ExposeInMode, CoverAndUncoverAfterEditingRestoresTheSamePixels) {
  launch({}, {{"QUILLKIT_RENDER_MODE", GetParam()}});
  wait_for_window();
  ASSERT_EQ(xdotool(words(at(window, 300, 68) + " click 1")), "");
  ASSERT_EQ(xdotool({"type", "--delay", "10", "sleep 1"}), "");
  ASSERT_EQ(xdotool(words(at(window, 95, 157) + " mousedown 1")), "");
  ASSERT_TRUE(wait_until([&] {
    const Capture c = capture_window(probe, window);
    return c.count(button_pressed, 20, 140, 150, 34) > 4000 &&
           c.count(plain_text, 145 + 8 + 6 * cell + 1, 52 + 9, cell - 1, text_rows) > 5;
  })) << "the edit and the press were not drawn";
  const Capture before = settled_capture();  // their redraw may still be under way

  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = 0x0000FF;
  Window cover =
      XCreateWindow(probe, DefaultRootWindow(probe), 30, 30, 600, 300, 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(probe, cover);
  ASSERT_TRUE(wait_until([&] {
    return capture_window(probe, DefaultRootWindow(probe)).at(300, 100) == 0x0000FF;
  })) << "the cover never showed";
  XUnmapWindow(probe, cover);
  XDestroyWindow(probe, cover);
  XSync(probe, False);
  Capture after;
  EXPECT_TRUE(wait_until([&] {
    after = capture_window(probe, window);
    return after == before;
  })) << "the uncovered part was not restored";
  ASSERT_EQ(xdotool({"mouseup", "1"}), "");
  close_and_expect_zero();
}

INSTANTIATE_TEST_SUITE_P(RenderModes, ExposeInMode,
                         testing::Values("immediate", "dirty", "retained"));

}  // namespace
