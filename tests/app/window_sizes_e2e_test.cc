// The built program's window at its least size, its usual size, a large one and the full screen,
// in the plain look and a themed one, read off its pixels: the rows that stretch reach 20 pixels
// short of the right edge, the fields of numbers and the buttons keep their size, the chart and
// the report view share the height, and nothing runs past the window's edges.
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/program_window_test.h"
#include "tests/support/wait_until.h"
#include "tests/support/window_looks.h"
#include "tests/support/window_places.h"
#include "tests/support/x_probe.h"
#include "tests/support/xvfb_environment.h"

namespace {

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

constexpr int least_width = 660, least_height = 496;

// What differs from the window's background by more than a soft box's shadow does.
constexpr int marked_distance = 12;

struct PixelRun {
  int first, last;
};

// The runs of marked pixels along a row (from x 0) or a column (from y `from` to `to`).
std::vector<PixelRun> row_runs(const Capture& c, int y, uint32_t background) {
  std::vector<PixelRun> runs;
  for (int x = 0; x < c.width; ++x) {
    if (channel_distance(c.at(x, y), background) <= marked_distance) continue;
    if (runs.empty() || runs.back().last != x - 1) runs.push_back({x, x});
    runs.back().last = x;
  }
  return runs;
}
std::vector<PixelRun> column_runs(const Capture& c, int x, int from, int to, uint32_t background) {
  std::vector<PixelRun> runs;
  for (int y = from; y < to; ++y) {
    if (channel_distance(c.at(x, y), background) <= marked_distance) continue;
    if (runs.empty() || runs.back().last != y - 1) runs.push_back({y, y});
    runs.back().last = y;
  }
  return runs;
}

struct Size {
  const char* name;
  int width, height;  // 0: the full screen
};
constexpr Size sizes[] = {
    {"least", least_width, least_height},
    {"usual", 760, 560},
    {"large", 1200, 800},
    {"full_screen", 0, 0},
};

void PrintTo(const Size& size, std::ostream* out) { *out << size.name; }

using SizeAndLook = std::pair<Size, Look>;

struct WindowSize : ProgramWindowTest, testing::WithParamInterface<SizeAndLook> {};

TEST_P(WindowSize, RowsStretchButtonsKeepTheirSizeAndTheReportRowsShareTheHeight) {
  const auto& [size, look] = GetParam();
  std::vector<std::string> args;
  if (*look.theme) args = {"--theme", look.theme};
  if (size.width > 0)
    args.insert(args.end(),
                {"--geometry", std::to_string(size.width) + "x" + std::to_string(size.height)});
  else
    args.push_back("--fullscreen");
  start_window(args);
  ASSERT_FALSE(HasFatalFailure());
  const int w = size.width > 0 ? size.width : DisplayWidth(probe, DefaultScreen(probe)) - 2;
  const int h = size.height > 0 ? size.height : DisplayHeight(probe, DefaultScreen(probe)) - 2;
  ASSERT_EQ(window_box(probe, window).width, w);
  ASSERT_EQ(window_box(probe, window).height, h);

  // The layout's extra height, as the chart and the report view share it.
  const int extra = h - 560;
  const int chart_bottom = 388 + static_cast<int>(std::lround(extra * 0.5));
  const int report_top = 396 + static_cast<int>(std::lround(extra * 0.5));
  const int report_bottom = 508 + extra;
  const Box summary{20, h - 40, w - 40, 22};

  Capture c;
  ASSERT_TRUE(shows([&](const Capture& now) {
    c = now;
    return now.width == w && now.count(look.text, summary.x, summary.y, summary.w, summary.h) > 30;
  })) << "the summary line was never drawn at the window's bottom";
  const uint32_t background = c.at(5, 5);

  // The Command field, the chart and the report view end 20 pixels short of the right edge (the
  // plain outline on that column, the soft face just before it).
  for (int y : {68, (212 + chart_bottom) / 2, (report_top + report_bottom) / 2}) {
    const std::vector<PixelRun> runs = row_runs(c, y, background);
    ASSERT_FALSE(runs.empty()) << "y " << y;
    EXPECT_GE(runs.back().last, w - 21) << "y " << y;
    EXPECT_LE(runs.back().last, w - 20) << "y " << y;
  }
  // Nothing at all right of there, nor below the summary line.
  for (int y = 0; y < h; y += 3) {
    const std::vector<PixelRun> runs = row_runs(c, y, background);
    if (!runs.empty()) {
      EXPECT_LE(runs.back().last, w - 20) << "y " << y;
    }
  }
  EXPECT_EQ(c.count(background, 0, h - 14, w, 14), w * 14);

  // The buttons keep their size, and so do the fields of numbers.
  const std::vector<PixelRun> buttons = row_runs(c, 157, background);
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[0].last, 170);
  EXPECT_EQ(buttons[1].last, 330);
  EXPECT_EQ(buttons[2].last, 530);
  const std::vector<PixelRun> numbers = row_runs(c, 108, background);
  ASSERT_FALSE(numbers.empty());
  EXPECT_GE(numbers.back().last, 584);
  EXPECT_LE(numbers.back().last, 585);

  // Down the chart's and the report view's left side: the plain look's outline rows, or the
  // soft faces less what their rounded corners take.
  std::vector<PixelRun> runs = column_runs(c, 25, 205, h - 45, background);
  std::vector<PixelRun> boxes;
  if (*look.theme) {
    boxes = runs;
  } else {
    for (size_t i = 0; i + 1 < runs.size(); i += 2) boxes.push_back({runs[i].first, runs[i + 1].last});
  }
  ASSERT_EQ(boxes.size(), 2u) << "the chart and the report view";
  const int corner = *look.theme ? 8 : 1;
  EXPECT_GE(boxes[0].first, 212);
  EXPECT_LE(boxes[0].first, 212 + corner);
  EXPECT_LE(boxes[0].last, chart_bottom);
  EXPECT_GE(boxes[0].last, chart_bottom - corner);
  EXPECT_GE(boxes[1].first, report_top);
  EXPECT_LE(boxes[1].first, report_top + corner);
  EXPECT_LE(boxes[1].last, report_bottom);
  EXPECT_GE(boxes[1].last, report_bottom - corner);

  // The report view shows as many of the example's 14 lines as fit, at the least size still the
  // four a report ends in.
  const int line_height = 17, padding = 6, example_lines = 14;
  const int lines =
      std::min((report_bottom - report_top - 2 * padding) / line_height, example_lines);
  EXPECT_GE(lines, 4);
  EXPECT_EQ(ink_lines(c, look.in_fields(), 26, report_top + 2, w - 60, report_bottom - report_top - 4)
                .size(),
            static_cast<size_t>(lines));
  send_delete_window(probe, window);
  ASSERT_TRUE(program.wait_exit());
  EXPECT_EQ(program.exit_status, 0);
}

std::string size_and_look_name(const testing::TestParamInfo<SizeAndLook>& info) {
  return std::string(info.param.first.name) + "_" + look_name(info.param.second);
}

std::vector<SizeAndLook> every_size_in_two_looks() {
  std::vector<SizeAndLook> cases;
  for (const Size& size : sizes)
    for (const Look& look : {plain, nord_look}) cases.push_back({size, look});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowSize, testing::ValuesIn(every_size_in_two_looks()),
                         size_and_look_name);

// The least size is told to the window manager; a smaller --geometry is raised to it with a note.
TEST_F(ProgramWindowTest, SmallerGeometryIsRaisedToTheLeastSizeTheWindowManagerIsToldOf) {
  start_window({"--geometry", "200x150"});
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(window_box(probe, window).width, least_width);
  EXPECT_EQ(window_box(probe, window).height, least_height);
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(probe, window, &hints, &supplied));
  EXPECT_TRUE(hints.flags & PMinSize);
  EXPECT_EQ(hints.min_width, least_width);
  EXPECT_EQ(hints.min_height, least_height);
  send_delete_window(probe, window);
  ASSERT_TRUE(program.wait_exit());
  EXPECT_EQ(program.exit_status, 0);
  EXPECT_EQ(program.err,
            "sparkrec: --geometry 200x150 raised to 660x496, the least that shows all\n");
}

}  // namespace
