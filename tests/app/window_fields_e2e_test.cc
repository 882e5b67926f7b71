// The built program's fields and report view as a user meets them: clicks, Tab, Ctrl+A and
// typing sent through the server's XTEST extension, and the window read back as pixels from a
// second connection. Which field has the keys is judged by what the window shows: one caret,
// one focus ring, and the typed characters in the field they were meant for.
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "render/contrast.h"
#include "tests/support/child_process.h"
#include "tests/support/program_window_test.h"
#include "tests/support/run_program.h"
#include "tests/support/text_lines.h"
#include "tests/support/wait_until.h"
#include "tests/support/window_looks.h"
#include "tests/support/x_probe.h"
#include "tests/support/xdotool.h"
#include "tests/support/xvfb_environment.h"

namespace {

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

constexpr int cell = 7;  // the fixed font's advance

struct Field {
  const char* name;
  int x, y, right, bottom;
  int click_x() const { return (x + right) / 2; }
  int click_y() const { return (y + bottom) / 2; }
};
// In the order Tab follows.
constexpr Field pid{"pid", 145, 12, 345, 44};
constexpr Field command{"command", 145, 52, 740, 84};
constexpr Field interval{"interval", 145, 92, 305, 124};
constexpr Field samples{"samples", 425, 92, 585, 124};
constexpr Field fields[] = {pid, command, interval, samples};

// Without a theme: the square look, 8 pixels of padding, these colours.
constexpr int plain_padding = 8;
constexpr uint32_t plain_text = 0x141414;   // text and caret
constexpr uint32_t plain_focus = 0x3C78C8;  // the focus ring
constexpr uint32_t plain_thumb = 0x969696;  // the report view's scroll indicator

// The report view under the chart: its inside without the border, and its scroll indicator's
// column.
constexpr int report_x = 23, report_y = 399, report_w = 714, report_h = 106;
constexpr int indicator_x = 733, track_top = 402, track_bottom = 502;

// A caret stands from 5 pixels below the field's top; glyphs start at its baseline less the
// ascent, 9 below the top. So the row 6 below the top holds carets only.
int carets(const Capture& c, const Field& f, uint32_t text) {
  return c.count(text, f.x + 2, f.y + 6, f.right - f.x - 4, 1);
}
int ring_pixels(const Capture& c, const Field& f, uint32_t focus) {
  return c.count(focus, f.x - 1, f.y - 1, f.right - f.x + 3, f.bottom - f.y + 3);
}

// How many character cells of a field, counted from its text origin, hold ink of `text` in the
// glyph rows; the caret's column does not count.
int typed_cells(const Capture& c, const Field& f, uint32_t text, int padding) {
  std::set<int> cells;
  const int origin = f.x + padding;
  for (int x = origin; x < f.right - padding; ++x) {
    if (c.at(x, f.y + 6) == text) continue;  // the caret
    for (int y = f.y + 9; y < f.y + 24; ++y)
      if (c.at(x, y) == text) cells.insert((x - origin) / cell);
  }
  return static_cast<int>(cells.size());
}

// The most frequent colour of a box.
uint32_t main_colour(const Capture& c, int x, int y, int w, int h) {
  std::map<uint32_t, int> counts;
  for (int yy = y; yy < y + h; ++yy)
    for (int xx = x; xx < x + w; ++xx) ++counts[c.at(xx, yy)];
  return std::max_element(counts.begin(), counts.end(),
                          [](const auto& a, const auto& b) { return a.second < b.second; })
      ->first;
}
Rgb rgb(uint32_t pixel) {
  return {static_cast<int32_t>(pixel >> 16), static_cast<int32_t>((pixel >> 8) & 0xFF),
          static_cast<int32_t>(pixel & 0xFF)};
}

struct WindowFields : ProgramWindowTest {
  size_t launch_output = 0;  // what the program had printed once the example was shown
  std::vector<std::unique_ptr<ChildProcess>> children;

  // Starts the program, in `theme` unless it is empty, and waits until it shows the example.
  void launch(const std::string& theme = "") {
    if (!theme.empty())
      start_window({"--theme", theme});
    else
      start_window({});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wait_until([&] {
      program.running();  // collects what it printed
      return program.out.find("example recording, nothing sampled") != std::string::npos;
    }));
    launch_output = program.out.size();
    ASSERT_TRUE(wait_until([&] { return window_has_drawing(probe, window); }));
  }

  // Unlike ProgramWindowTest::shows: on two captures in a row that are the same, so that a
  // picture taken in the middle of a redraw is not judged; false if the window can no longer be
  // read.
  bool shows(const std::function<bool(const Capture&)>& condition, Capture* picture = nullptr) {
    bool lost = false;
    Capture previous;
    const bool held = wait_until([&] {
      Capture c = capture_window(probe, window);
      lost = c.pixels.empty();
      if (lost) return true;
      const bool settled = c == previous && condition(c);
      if (settled && picture) *picture = c;
      previous = std::move(c);
      return settled;
    });
    return held && !lost;
  }
  // The one field with a caret and a focus ring, none besides it.
  bool shows_focus_on(const Field& focused, Capture* picture = nullptr) {
    return shows(
        [&](const Capture& c) {
          for (const Field& f : fields) {
            const bool expect = f.name == focused.name;
            if ((carets(c, f, plain_text) == 1) != expect) return false;
            if (expect ? ring_pixels(c, f, plain_focus) < 600 : ring_pixels(c, f, plain_focus) != 0)
              return false;
          }
          return true;
        },
        picture);
  }

  using ProgramWindowTest::click;
  void click(const Field& f, int button = 1) { click(f.click_x(), f.click_y(), button); }
  void type(const std::string& text) { user({"type", "--delay", "10", text}); }
  void keys(const std::vector<std::string>& names) {
    std::vector<std::string> args = {"key", "--delay", "10"};
    args.insert(args.end(), names.begin(), names.end());
    user(args);
  }
};

TEST_F(WindowFields, ClickingFieldsInTurnLeavesOneCaretAndOneFocusRing) {
  launch();
  for (const Field& f : {pid, command, interval, samples, command}) {
    click(f);
    EXPECT_TRUE(shows_focus_on(f)) << f.name;
  }
  // The chart takes no clicks; the keys still go to the field, and it keeps showing that it has
  // them.
  click(300, 300);
  EXPECT_TRUE(shows_focus_on(command));
  type("ls");
  EXPECT_TRUE(shows(
      [](const Capture& c) { return typed_cells(c, command, plain_text, plain_padding) == 2; }));
}

// Between the samples field and the PID field Tab passes the three buttons and the report view
// (the focus table in main_window_test follows it there); the fields take what is typed.
TEST_F(WindowFields, TabAndShiftTabMoveTheFocusRoundTheFieldsPastTheButtons) {
  launch();
  click(pid);
  type("1");
  keys({"Tab"});
  ASSERT_TRUE(shows_focus_on(command));
  type("2");
  keys({"Tab"});
  ASSERT_TRUE(shows_focus_on(interval));
  type("3");
  keys({"Tab"});
  ASSERT_TRUE(shows_focus_on(samples));
  type("4");
  keys({"Tab", "Tab", "Tab", "Tab", "Tab"});  // Record, Run selftest, example, report, PID
  ASSERT_TRUE(shows_focus_on(pid));
  type("5");
  keys({"shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab"});  // back to the last
  ASSERT_TRUE(shows_focus_on(samples));
  type("6");
  keys({"shift+Tab"});
  ASSERT_TRUE(shows_focus_on(interval));
  type("7");
  // "15", "2", "37", "46": every key in the field that had the focus when it was typed.
  const int expected[] = {2, 1, 2, 2};
  Capture c;
  EXPECT_TRUE(shows(
      [&](const Capture& now) {
        for (size_t i = 0; i < 4; ++i)
          if (typed_cells(now, fields[i], plain_text, plain_padding) != expected[i]) return false;
        return true;
      },
      &c))
      << "cells: " << typed_cells(c, pid, plain_text, plain_padding) << " "
      << typed_cells(c, command, plain_text, plain_padding) << " "
      << typed_cells(c, interval, plain_text, plain_padding) << " "
      << typed_cells(c, samples, plain_text, plain_padding);
}

// Button 3 in another field: the field itself ignores that press, but it gets the focus, so
// the keys that follow land there instead of vanishing.
TEST_F(WindowFields, RightClickInAnotherFieldThenTypingLandsThere) {
  launch();
  click(pid);
  type("12");
  click(samples, 3);
  ASSERT_TRUE(shows_focus_on(samples));
  type("7");
  EXPECT_TRUE(shows([](const Capture& c) {
    return typed_cells(c, samples, plain_text, plain_padding) == 1 &&
           typed_cells(c, pid, plain_text, plain_padding) == 2;
  }));
}

TEST_F(WindowFields, CtrlAThenTypingReplacesTheWholeText) {
  launch();
  click(command);
  type("sleep-9");
  ASSERT_TRUE(shows(
      [](const Capture& c) { return typed_cells(c, command, plain_text, plain_padding) == 7; }));
  keys({"Home", "ctrl+a"});
  type("true");
  EXPECT_TRUE(shows(
      [](const Capture& c) { return typed_cells(c, command, plain_text, plain_padding) == 4; }));
}

// A long text scrolled in the PID field: none of its glyphs lands on the border or beside the
// field, in the rounded look of a theme (14 pixels of padding) and in the square look.
struct ScrolledField : WindowFields, testing::WithParamInterface<const char*> {};

TEST_P(ScrolledField, TextStaysInsideThePadding) {
  const std::string theme = GetParam();
  launch(theme);
  const uint32_t text = theme.empty() ? plain_text : 0xECEFF4;  // nord's foreground
  const int padding = theme.empty() ? plain_padding : 14;
  click(pid);
  type("WMWMWMWMWMWMWMWMWMWMWMWMWMWMWMWMWMWMWMWM");  // 280 pixels in a 200-pixel field
  const int inner_left = pid.x + padding, inner_right = pid.right - padding;
  Capture c;
  ASSERT_TRUE(shows(
      [&](const Capture& now) {
        return now.count(text, inner_right, pid.y + 5, 1, 23) == 23;  // the caret, at the end
      },
      &c));
  int outside = 0;
  for (int y = pid.y - 4; y <= pid.bottom + 4; ++y)
    for (int x = 136; x < 360; ++x)  // from the label's end past the field's right edge
      if ((x < inner_left || x > inner_right) && c.at(x, y) == text) ++outside;
  EXPECT_EQ(outside, 0);
  // The text reaches both edges of the inside: cut, not dropped.
  EXPECT_GT(c.count(text, inner_left, pid.y, cell, 32), 0);
  EXPECT_GT(c.count(text, inner_right - cell, pid.y, cell, 32), 0);
}

INSTANTIATE_TEST_SUITE_P(Looks, ScrolledField, testing::Values("", "nord"), LookName());

// The themes whose palette gives the selection the face's colour, or nearly, or a faint tint: the
// selection must still stand out from the face, and the text on it stay readable. The text is
// the field's: solarized's own falls short of 4.5:1 on the face and is drawn a little further
// from it.
struct SelectionInTheme : WindowFields, testing::WithParamInterface<Look> {};

TEST_P(SelectionInTheme, SelectedTextStandsOutFromTheFace) {
  launch(GetParam().theme);
  click(pid);
  type("123456");
  keys({"ctrl+a"});
  const int origin = pid.x + 14;
  // The selection runs under the six characters, 4 pixels in from the top and the bottom; right
  // of the text there is only the face.
  Capture c;
  ASSERT_TRUE(shows(
      [&](const Capture& now) {
        return main_colour(now, origin, pid.y + 4, 6 * cell, 24) !=
               main_colour(now, origin + 6 * cell + 4, pid.y + 8, 100, 16);
      },
      &c))
      << "no selection to be seen";
  const Rgb selection = rgb(main_colour(c, origin, pid.y + 4, 6 * cell, 24));
  const Rgb face = rgb(main_colour(c, origin + 6 * cell + 4, pid.y + 8, 100, 16));
  const Rgb text = rgb(GetParam().in_fields());
  EXPECT_GE(contrast_ratio(selection, face), selection_face_contrast);
  EXPECT_GE(contrast_ratio(selection, text), selection_text_contrast);
  EXPECT_GE(channel_change(selection, face), selection_channel_change);
  // The text is drawn over it.
  EXPECT_GT(c.count(GetParam().in_fields(), origin, pid.y + 4, 6 * cell, 24), 30);
}

INSTANTIATE_TEST_SUITE_P(Themes, SelectionInTheme,
                         testing::Values(nord_look, dracula_look, solarized_dark, solarized_light),
                         LookName());

// After a recording longer than the view, the view shows the report's end: the header and
// both sparklines at the bottom, and the indicator's thumb at the bottom of its track. The
// example is longer than the view under the chart too.
TEST_F(WindowFields, LongReportShowsItsEndAndWhereThatIs) {
  launch();
  Capture at_launch;
  ASSERT_TRUE(shows([](const Capture&) { return true; }, &at_launch));
  EXPECT_EQ(at_launch.at(indicator_x + 1, track_bottom - 1), plain_thumb)
      << "the example's end is shown";

  children.push_back(std::make_unique<ChildProcess>());
  ASSERT_TRUE(children.back()->start({"/bin/sleep", "60"}));
  click(pid);
  type(std::to_string(children.back()->pid));
  click(interval);
  type("0.05");
  click(samples);
  type("30");
  click(95, 157);  // Record
  ASSERT_TRUE(wait_until([&] {
    program.running();
    const size_t header_at = program.out.find(", 30 samples over ~");
    return header_at != std::string::npos &&
           program.out.find("\nrss : ", header_at) != std::string::npos &&
           program.out.back() == '\n';
  })) << program.out;
  const std::string report = program.out.substr(launch_output);
  const std::string header = line_starting(report, "process ");
  const std::string cpu_row = line_starting(report, "cpu%: ");
  const std::string rss_row = line_starting(report, "rss : ");

  // 33 lines, 5 of them visible: samples 29 and 30, the header and the two sparklines.
  Capture c;
  ASSERT_TRUE(shows(
      [&](const Capture& now) {
        const std::vector<InkLine> lines =
            ink_lines(now, plain_text, report_x, report_y, report_w, report_h);
        return lines.size() == 5 && lines[4].cells(cell) == code_points(rss_row) &&
               now.at(indicator_x + 1, track_bottom - 1) == plain_thumb;
      },
      &c))
      << report;
  const std::vector<InkLine> lines =
      ink_lines(c, plain_text, report_x, report_y, report_w, report_h);
  EXPECT_EQ(lines[3].cells(cell), code_points(cpu_row));
  EXPECT_EQ(lines[2].cells(cell), code_points(header));
  EXPECT_EQ(lines[0].cells(cell), code_points(line_starting(report, "sample 29: ")));

  // The thumb: 5 of 33 lines long, ending on the track's last row.
  int first = -1, last = -1;
  for (int y = report_y; y < report_y + report_h; ++y)
    if (c.at(indicator_x + 1, y) == plain_thumb) {
      if (first < 0) first = y;
      last = y;
    }
  const int track = track_bottom - track_top;
  EXPECT_EQ(last, track_bottom - 1);
  EXPECT_EQ(last - first + 1, track * 5 / 33);

  // Page Up six times, five lines each, goes back to the start, and the thumb with it.
  click(300, 450);
  keys({"Prior", "Prior", "Prior", "Prior", "Prior", "Prior"});
  EXPECT_TRUE(shows([&](const Capture& now) {
    return now.at(indicator_x + 1, track_bottom - 1) != plain_thumb &&
           now.at(indicator_x + 1, track_top) == plain_thumb;
  }));
}

}  // namespace
