// The built program's themed window redrawn as a user drives it, watched from outside: the X
// requests its redraws make, counted by xtrace between the program and a private Xvfb, and what
// a redraw leaves on the screen when the window reaches past the screen's edge.
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <sstream>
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

constexpr const char* xtrace_path = "/usr/bin/xtrace";

struct ThemedWindow : ProgramWindowTest {
  void TearDown() override {
    if (window != 0 && program.running()) {
      send_delete_window(probe, window);
      program.wait_exit(30);
    }
    ProgramWindowTest::TearDown();
  }

  void wait_for_window() {
    wait_for_mapped_window();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wait_until([&] { return window_has_drawing(probe, window) || !program.running(); }))
        << "nothing was drawn";
    ASSERT_TRUE(program.running()) << program.err;
  }

  // The screen's pixels of a rectangle, as the root window shows them.
  Capture screen_area(int x, int y, int width, int height) {
    XSync(probe, False);
    Capture c;
    XImage* image = XGetImage(probe, DefaultRootWindow(probe), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return c;
    c.width = width;
    c.height = height;
    for (int row = 0; row < height; ++row)
      for (int column = 0; column < width; ++column)
        c.pixels.push_back(static_cast<uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFF);
    XDestroyImage(image);
    return c;
  }

  // A click or key through XTEST, then a wait until the window's pixels in the screen
  // rectangle have changed: the redraw it caused is on the screen.
  void act_and_wait(const std::vector<std::string>& command, int x, int y, int width,
                    int height) {
    const Capture before = screen_area(x, y, width, height);
    ASSERT_EQ(xdotool(command), "");
    ASSERT_TRUE(wait_until([&] { return screen_area(x, y, width, height) != before; }))
        << command[0] << " " << command.back();
  }
};

// The requests of one trace, by name, from the redraw numbered `first_redraw` on (1 is the
// first): a redraw starts by clearing its off-screen frame, a fill of the whole 760 x 560.
struct TracedRequests {
  int redraws = 0;
  std::vector<std::string> names;  // in order, from that redraw on
  int count(const std::string& name) const {
    int n = 0;
    for (const std::string& each : names) n += each == name;
    return n;
  }
};

TracedRequests requests_in_trace(const std::string& trace, int first_redraw) {
  TracedRequests out;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t at = line.find("Request(");
    if (at == std::string::npos) continue;
    const size_t name_at = line.find("): ", at);
    if (name_at == std::string::npos) continue;
    const std::string rest = line.substr(name_at + 3);
    const std::string name = rest.substr(0, rest.find(' '));
    if (name == "PolyFillRectangle" &&
        rest.find("rectangles={x=0 y=0 w=760 h=560};") != std::string::npos)
      ++out.redraws;
    if (out.redraws >= first_redraw) out.names.push_back(name);
  }
  return out;
}

// The requests of the trace that draw on `window` other than by a copy: a frame drawn there
// piece by piece could be caught half drawn.
int drawing_requests_on(const std::string& trace, Window window) {
  char id[32];
  std::snprintf(id, sizeof id, "drawable=0x%08lx", static_cast<unsigned long>(window));
  int n = 0;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("Request(") == std::string::npos || line.find(id) == std::string::npos) continue;
    if (line.find("CopyArea") != std::string::npos || line.find("GetGeometry") != std::string::npos)
      continue;
    for (const char* drawing :
         {"PolyFillRectangle", "PutImage", "PolyText8", "ImageText8", "PolySegment", "PolyLine",
          "PolyRectangle", "PolyArc", "PolyFillArc", "FillPoly", "ClearArea"})
      if (line.find(std::string("): ") + drawing + " ") != std::string::npos) ++n;
  }
  return n;
}

TEST_F(ThemedWindow, RedrawsAfterTheFirstFrameNeverAskTheServerForPixelsOrSizes) {
  if (access(xtrace_path, X_OK) != 0) GTEST_SKIP() << "xtrace is not installed (Debian: xtrace)";
  const TempDir dir;
  const std::string trace_path = dir.file("trace.txt");
  const std::string real = DisplayString(probe);
  // xtrace serves a display number of its own; the first free one is taken.
  bool started = false;
  for (int fake = 150 + getpid() % 200, tries = 0; tries < 40 && !started; ++fake, ++tries) {
    const std::string number = std::to_string(fake);
    if (access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) == 0) continue;
    ASSERT_TRUE(program.start({xtrace_path, "-n", "-D", ":" + number, "-d", real,
                               "-o", trace_path, "--", SPARKREC_BINARY, "--theme", "nord"},
                              {}, {"QUILLKIT_THEME", "QUILLKIT_RENDER_MODE", "QUILLKIT_ROUNDED"}));
    started = wait_until([&] {
      return find_window_by_name(probe, title) != 0 || !program.running();
    }) && program.running();
    if (!started) program.kill_and_reap();
  }
  ASSERT_TRUE(started) << program.err;
  wait_for_window();
  const WindowBox box = window_box(probe, window);
  const std::string id = std::to_string(window);

  // Focus, typing, another field, a button pressed and released (the example's chart drawn
  // again), the report view, the focus moved on by Tab, a button under the pointer, and a short
  // recording whose chart grows a point a sample: each a redraw.
  const struct {
    std::vector<std::string> command;
    int x, y, width, height;  // where its redraw shows, in the window
  } steps[] = {
      {{"mousemove", "--window", id, "200", "28", "click", "1"}, 145, 12, 200, 32},
      {{"type", "--window", id, "42"}, 145, 12, 200, 32},
      {{"mousemove", "--window", id, "300", "68", "click", "1"}, 145, 52, 595, 32},
      {{"mousemove", "--window", id, "400", "157", "mousedown", "1"}, 340, 140, 190, 34},
      {{"mouseup", "1"}, 20, 186, 720, 22},
      {{"mousemove", "--window", id, "300", "450", "click", "1"}, 20, 396, 720, 112},
      {{"key", "--window", id, "Tab"}, 20, 396, 720, 112},
      {{"mousemove", "--window", id, "255", "157"}, 180, 140, 150, 34},
      {{"mousemove", "--window", id, "200", "108", "click", "1", "type", "0.1"}, 145, 92, 160, 32},
      {{"mousemove", "--window", id, "500", "108", "click", "1", "type", "5"}, 425, 92, 160, 32},
      {{"mousemove", "--window", id, "300", "68", "click", "1", "type", "sleep 1"},
       145,
       52,
       595,
       32},
      {{"key", "--window", id, "Return"}, 20, 212, 720, 176},
  };
  for (const auto& step : steps)
    act_and_wait(step.command, box.x + step.x, box.y + step.y, step.width, step.height);
  // The recording has ended: its report was echoed.
  ASSERT_TRUE(prints([&] { return program.out.find("5 samples over") != std::string::npos; }))
      << program.out;

  send_delete_window(probe, window);
  ASSERT_TRUE(program.wait_exit(30)) << "xtrace did not end with the program";
  window = 0;

  const std::string trace = read_whole_file(trace_path);
  const TracedRequests after_first = requests_in_trace(trace, 2);
  EXPECT_GE(after_first.redraws, 1 + static_cast<int>(std::size(steps)));
  EXPECT_EQ(after_first.count("GetImage"), 0);
  EXPECT_EQ(after_first.count("GetGeometry"), 0);
  EXPECT_EQ(after_first.count("GetWindowAttributes"), 0);
  // And the soft boxes were drawn: the images of the rings or the copies of unchanged ones.
  EXPECT_GT(after_first.count("PutImage") + after_first.count("CopyArea"), 8);
  // Every frame is drawn off-screen: the window itself only ever gets whole copies.
  EXPECT_EQ(drawing_requests_on(trace, window), 0);
}

TEST_F(ThemedWindow, PartlyOffTheScreenARedrawLeavesTheNeighboursOfEachBoxAlone) {
  ASSERT_TRUE(program.start({SPARKREC_BINARY, "--theme", "nord"}, {},
                            {"QUILLKIT_THEME", "QUILLKIT_RENDER_MODE", "QUILLKIT_ROUNDED"}));
  wait_for_window();
  // Past the screen's right edge from window x 580 on: the boxes there cannot be read back.
  const int screen_width = DisplayWidth(probe, DefaultScreen(probe));
  const int x = screen_width - 580;
  XMoveWindow(probe, window, x, 20);
  ASSERT_TRUE(wait_until([&] { return window_box(probe, window).x == x; }));
  // The border is one pixel; everything above the status line is what the click must not touch.
  const int left = x + 1, top = 20 + 1, width = 580 - 1, height = 180;
  // Once the redraw after the move is done: on a loaded machine it may still be under way.
  Capture before;
  int unchanged = 0;
  ASSERT_TRUE(wait_until([&] {
    Capture now = screen_area(left, top, width, height);
    if (now.width == width && now == before) return ++unchanged >= 20;
    unchanged = 0;
    before = std::move(now);
    return false;
  })) << "the moved window never settled";

  act_and_wait({"mousemove", "--window", std::to_string(window), "300", "450", "click", "1"},
               left + 20, top + 396, 540, 112);
  const Capture after = screen_area(left, top, width, height);
  int changed = 0;
  for (size_t i = 0; i < before.pixels.size(); ++i) changed += before.pixels[i] != after.pixels[i];
  EXPECT_EQ(changed, 0) << "the PID entry, the hint, the Samples label were painted over";
}

}  // namespace
