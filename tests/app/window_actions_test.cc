// The window's recorder actions in the test process: the program's own main window on a private
// Xvfb, its events built here and handed to the window's dispatcher, real processes sampled from
// /proc. What the actions showed is read back from the widgets and from the window's pixels.
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include "app/window_actions.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <regex>
#include <string>
#include <vector>

#include "app/display_sanitiser.h"
#include "app/output_panel.h"
#include "app/window_handles.h"
#include "app/window_record_fields.h"
#include "recorder/example_recording.h"
#include "tests/support/child_process.h"
#include "tests/support/in_process_window.h"
#include "tests/support/test_process.h"
#include "tests/support/xvfb_environment.h"
#include "widgets/button.h"
#include "widgets/chart.h"
#include "widgets/entry.h"
#include "widgets/label.h"
#include "widgets/text_view.h"

namespace {

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// Widget centres, in window coordinates.
constexpr int pid_x = 200, pid_y = 28;
constexpr int command_x = 300, command_y = 68;
constexpr int interval_x = 200, interval_y = 108;
constexpr int samples_x = 500, samples_y = 108;
constexpr int record_x = 95, selftest_x = 255, example_x = 435, buttons_y = 157;

// The status line's strip: x, y, width, height.
constexpr int status_box[4] = {20, 186, 720, 22};

std::string example_shown() { return sanitize_for_display(make_example_recording().text); }

// The report view under the chart holds five lines without a theme. A longer report is shown
// by its end, where the header and the sparklines are: the top line is so many lines before the
// last, with the caret at its start.
constexpr int report_view_lines = 5;

int last_lines_top(const std::string& text) {
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  return std::max(0, lines - report_view_lines);
}

int line_start(const std::string& text, int line) {
  size_t at = 0;
  for (int i = 0; i < line; ++i) at = text.find('\n', at) + 1;
  return static_cast<int>(at);
}

struct WindowActions : InProcessWindow {
  // What the window showed right after start-up, before any test touched it.
  static inline std::string launch_report, launch_status, launch_summary;
  static inline int launch_caret = -1, launch_top_line = -1;

  static void SetUpTestSuite() {
    InProcessWindow::SetUpTestSuite();
    launch_report = report_view->text;
    launch_status = status_label->text;
    launch_summary = summary_label->text;
    launch_caret = report_view->caret;
    launch_top_line = report_view->top_line;
  }

  std::vector<std::unique_ptr<ChildProcess>> children;  // killed and reaped when the test ends

  void SetUp() override {
    for (Entry* e : {pid_entry, command_entry, interval_entry, samples_entry}) {
      e->set_text("");
      e->dragging = false;
    }
  }

  // A `sleep` child to record.
  pid_t sleeper() {
    children.push_back(std::make_unique<ChildProcess>());
    EXPECT_TRUE(children.back()->start({"/bin/sleep", "60"}));
    return children.back()->pid;
  }

  // The id of a process that has ended and been reaped.
  pid_t gone_pid() {
    ChildProcess child;
    EXPECT_TRUE(child.start({"/bin/true"}));
    const pid_t pid = child.pid;
    EXPECT_TRUE(child.wait_exit());
    return pid;
  }

  static XEvent pointer(int type, int x, int y) {
    XEvent event{};
    event.xbutton.type = type;
    event.xbutton.display = display;
    event.xbutton.window = main_window;
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.button = 1;
    return event;
  }
  static void click(int x, int y) {
    EXPECT_TRUE(handle_event(pointer(ButtonPress, x, y), wm_delete_window));
    EXPECT_TRUE(handle_event(pointer(ButtonRelease, x, y), wm_delete_window));
  }
  static void key(KeySym keysym) {
    XEvent event{};
    event.xkey.type = KeyPress;
    event.xkey.display = display;
    event.xkey.window = main_window;
    event.xkey.keycode = XKeysymToKeycode(display, keysym);
    ASSERT_NE(event.xkey.keycode, 0u) << keysym;
    EXPECT_TRUE(handle_event(event, wm_delete_window));
  }
  static void type(const std::string& text) {
    for (char c : text) key(static_cast<KeySym>(c));  // Latin-1 keysyms are the characters
  }
  // Clicks the entry at (x, y) and types `text` into it.
  static void fill(int x, int y, const std::string& text) {
    click(x, y);
    type(text);
  }
  static void fill_fields(const std::string& pid, const std::string& command,
                          const std::string& interval, const std::string& samples) {
    pid_entry->set_text(pid);
    command_entry->set_text(command);
    interval_entry->set_text(interval);
    samples_entry->set_text(samples);
  }
  static Capture now() {
    XSync(display, False);
    return capture_window(display, main_window);
  }
  static Capture strip(const Capture& c, const int box[4]) {
    Capture part;
    part.width = box[2];
    part.height = box[3];
    for (int y = box[1]; y < box[1] + box[3]; ++y)
      for (int x = box[0]; x < box[0] + box[2]; ++x) part.pixels.push_back(c.at(x, y));
    return part;
  }
};

// Every byte the core font can draw: printable ASCII, tab and line feed.
bool printable_ascii(const std::string& text) {
  for (unsigned char c : text)
    if (!(c == '\t' || c == '\n' || (c >= 0x20 && c <= 0x7E))) return false;
  return true;
}

// The report of a recording of `samples` samples of process `pid`, as the window shows it.
std::regex shown_report(int pid, int samples) {
  return std::regex("(sample [0-9]+: cpu [0-9.]+% rss [0-9.]+ MB\n){" + std::to_string(samples) +
                    "}process " + std::to_string(pid) + ", " + std::to_string(samples) +
                    " samples over ~[0-9.]+s\ncpu%: [.:=+*#@-]{" + std::to_string(samples) +
                    "}  max [0-9.]+ %\nrss : [.:=+*#@-]{" + std::to_string(samples) +
                    "}  max [0-9.]+ MB\n");
}

TEST_F(WindowActions, StartUpShowsTheExampleByItsLastLines) {
  EXPECT_EQ(launch_report, example_shown());
  EXPECT_EQ(launch_status, "mock data (launch)");
  EXPECT_EQ(launch_summary, "example recording, nothing sampled");
  ASSERT_GT(last_lines_top(launch_report), 0);
  EXPECT_EQ(launch_top_line, last_lines_top(launch_report));
  EXPECT_EQ(launch_caret, line_start(launch_report, launch_top_line));
  EXPECT_TRUE(printable_ascii(launch_report));
}

TEST_F(WindowActions, ShowExampleTwiceShowsTheSameTextByItsLastLines) {
  std::vector<Capture> shown;
  for (int i = 0; i < 2; ++i) {
    report_view->caret = 40;  // as if the user had moved and scrolled
    report_view->top_line = 3;
    status_label->sel_start = 0;
    status_label->sel_end = 4;
    click(example_x, buttons_y);
    EXPECT_EQ(report_view->text, example_shown());
    EXPECT_EQ(report_view->top_line, last_lines_top(example_shown()));
    EXPECT_EQ(report_view->caret, line_start(example_shown(), report_view->top_line));
    EXPECT_EQ(status_label->text, "mock data");
    EXPECT_EQ(status_label->sel_start, -1);
    EXPECT_EQ(status_label->sel_end, -1);
    EXPECT_EQ(summary_label->text, "example recording, nothing sampled");
    shown.push_back(now());
  }
  EXPECT_EQ(shown[0], shown[1]);
}

TEST_F(WindowActions, ReturnInThePidFieldRecordsTheProcessAndShowsItsSparklines) {
  const pid_t pid = sleeper();
  click(example_x, buttons_y);
  const Capture before = now();
  // Typed as a user would, blanks around the pid included.
  const std::string typed = std::to_string(pid);
  fill(pid_x, pid_y, " " + typed + " ");
  fill(interval_x, interval_y, "0.05");
  fill(samples_x, samples_y, "4");
  click(pid_x, pid_y);
  key(XK_Return);

  EXPECT_EQ(status_label->text, "record: rc 0");
  EXPECT_TRUE(std::regex_match(report_view->text, shown_report(pid, 4))) << report_view->text;
  EXPECT_TRUE(printable_ascii(report_view->text));
  const size_t rss_row = report_view->text.rfind("rss : ");
  EXPECT_EQ(summary_label->text + "\n", report_view->text.substr(rss_row));
  EXPECT_EQ(report_view->top_line, last_lines_top(report_view->text));
  EXPECT_EQ(report_view->caret, line_start(report_view->text, report_view->top_line));
  // The action redrew: the status line shows its new text.
  EXPECT_NE(strip(now(), status_box), strip(before, status_box));
}

TEST_F(WindowActions, RecordButtonAndReturnInTheCommandFieldRecordToo) {
  const pid_t pid = sleeper();
  fill_fields(std::to_string(pid), "", "0.05", "3");
  click(record_x, buttons_y);
  EXPECT_EQ(status_label->text, "record: rc 0");
  EXPECT_TRUE(std::regex_match(report_view->text, shown_report(pid, 3))) << report_view->text;

  click(example_x, buttons_y);
  click(command_x, command_y);
  key(XK_Return);  // an empty command: the PID decides
  EXPECT_EQ(status_label->text, "record: rc 0");
  EXPECT_TRUE(std::regex_match(report_view->text, shown_report(pid, 3))) << report_view->text;
}

TEST_F(WindowActions, ReturnInTheIntervalOrSamplesFieldRecordsNothing) {
  fill_fields(std::to_string(sleeper()), "", "0.05", "3");
  click(example_x, buttons_y);
  for (int x : {interval_x, samples_x}) {
    click(x, interval_y);
    key(XK_Return);
    EXPECT_EQ(status_label->text, "mock data") << x;
    EXPECT_EQ(report_view->text, example_shown()) << x;
  }
}

TEST_F(WindowActions, CommandWinsOverThePid) {
  const pid_t pid = sleeper();
  fill_fields(std::to_string(pid), "sleep 5", "0.05", "3");
  click(command_x, command_y);
  key(XK_Return);
  // The count stopped the command: the status says so in the summary's words.
  const std::string stopped =
      "still running after 3 samples (0.2 s), stopped; --until-exit records it to its end";
  EXPECT_EQ(status_label->text, "record: " + stopped);
  const int recorded = report_pid(report_view->text);
  EXPECT_GT(recorded, 0);
  EXPECT_NE(recorded, pid);
  const std::string summary = "sparkrec: sleep 5: " + stopped + "\n";
  ASSERT_TRUE(report_view->text.ends_with(summary)) << report_view->text;
  EXPECT_TRUE(std::regex_match(report_view->text.substr(0, report_view->text.size() - summary.size()),
                               shown_report(recorded, 3)))
      << report_view->text;
  EXPECT_TRUE(reaped_or_ended_now(recorded)) << "the started command was left running";
}

TEST_F(WindowActions, FieldsOutsideTheBoundsAreRefusedAndNothingRuns) {
  const std::string pid = std::to_string(sleeper());
  struct Case {
    const char* interval;
    const char* samples;
  } cases[] = {
      {"0.6", ""},      // 12 s with the default 20 samples
      {"2", "6"},       // 12 s
      {"", "0"},        // no sample
      {"", "61"},       // too many
      {"0.04", "1"},    // too fast
      {"2.5", "1"},     // too slow
      {"abc", ""},      // no number
      {"", "abc"},      // no number
      {"0.5abc", ""},   // a number followed by letters is none
      {"", "5abc"},     // the same
      {" 0.6\t", " "},  // blanks do not help
  };
  for (const Case& c : cases) {
    click(example_x, buttons_y);
    fill_fields(pid, "", c.interval, c.samples);
    click(record_x, buttons_y);
    EXPECT_EQ(report_view->text, std::string(gui_bounds_line) + "\n") << c.interval << c.samples;
    EXPECT_EQ(summary_label->text, gui_bounds_line);
    EXPECT_EQ(status_label->text, "record: out of GUI bounds");
  }
}

// The refusal's line is wider than the summary line: it ends in "…", three dots in one cell on
// the baseline, inside the line's box, and nothing of it reaches the window's right edge. The
// chart has no samples to show.
TEST_F(WindowActions, ALineTooLongForTheSummaryEndsInAnEllipsisInsideIt) {
  fill_fields(std::to_string(sleeper()), "", "0.6", "");
  click(record_x, buttons_y);
  ASSERT_EQ(summary_label->text, gui_bounds_line);
  EXPECT_TRUE(report_chart->panels.empty());
  const Capture c = now();
  constexpr uint32_t text = 0x141414;
  constexpr int cell = 7, left = 22;  // the label's text starts at its padding of 2
  const int summary_y = summary_label->y, summary_h = summary_label->height();
  int rightmost = -1;
  for (int x = 0; x < 760; ++x)
    if (c.count(text, x, summary_y, 1, summary_h) > 0) rightmost = x;
  ASSERT_GT(rightmost, 0);
  EXPECT_LT(rightmost, summary_label->right);
  EXPECT_EQ(c.count(text, summary_label->right, summary_y, 760 - summary_label->right, summary_h),
            0);
  // What fits with the ellipsis: the line's first 100 characters (the 101st, a blank, is dropped
  // before the cut); then the ellipsis' cell, whose only ink is three single dots two apart.
  const std::string head = std::string(gui_bounds_line).substr(0, 100);
  const int ellipsis_x = left + static_cast<int>(head.size()) * cell;
  std::vector<std::pair<int, int>> dots;
  for (int y = summary_y; y < summary_y + summary_h; ++y)
    for (int x = ellipsis_x; x < ellipsis_x + cell; ++x)
      if (c.at(x, y) == text) dots.push_back({x - ellipsis_x, y});
  ASSERT_EQ(dots.size(), 3u);
  EXPECT_EQ(dots[0].first, 1);
  EXPECT_EQ(dots[1].first, 3);
  EXPECT_EQ(dots[2].first, 5);
  EXPECT_EQ(dots[0].second, dots[2].second);
  EXPECT_EQ(c.count(text, ellipsis_x + cell, summary_y, 760 - ellipsis_x - cell, summary_h), 0);
  // Just before it, the last character kept: the "x" of "x 20".
  EXPECT_EQ(head.back(), 'x');
  EXPECT_GT(c.count(text, ellipsis_x - cell, summary_y, cell, summary_h), 3);
}

TEST_F(WindowActions, RecorderErrorsShowItsOwnLinesAndTheWindowStaysUsable) {
  const pid_t gone = gone_pid();
  const std::string pid = std::to_string(sleeper());
  struct Case {
    const char* name;
    std::string pid, interval;
    std::string last_line;
    const char* status;
  } cases[] = {
      {"nothing filled in", "", "", "sparkrec: need --pid PID or --cmd COMMAND", "record: rc 2"},
      {"a process that is gone", std::to_string(gone), "0.05",
       "sparkrec: no samples (process " + std::to_string(gone) + " gone?)", "record: rc 1"},
  };
  for (const Case& c : cases) {
    fill_fields(c.pid, "", c.interval, "");
    click(record_x, buttons_y);
    EXPECT_EQ(status_label->text, c.status) << c.name;
    EXPECT_EQ(summary_label->text, c.last_line) << c.name;
    const std::string& shown = report_view->text;
    ASSERT_GE(shown.size(), c.last_line.size() + 1) << c.name;
    EXPECT_EQ(shown.substr(shown.size() - c.last_line.size() - 1), c.last_line + "\n") << c.name;

    // Still usable: the fields take typing and the buttons still work.
    click(pid_x, pid_y);
    key(XK_End);
    type("7");
    EXPECT_EQ(pid_entry->text, c.pid + "7") << c.name;
    click(example_x, buttons_y);
    EXPECT_EQ(status_label->text, "mock data") << c.name;
  }
}

// Every field is read whole, before anything runs, and what the window then says quotes no
// field: a field thousands of bytes long shows at most a short prefix of itself anywhere.
TEST_F(WindowActions, FieldsAreCheckedWholeAndNoneIsQuotedAtLength) {
  const std::string pid = std::to_string(sleeper());
  const std::string bounds_status = "record: out of GUI bounds";
  const std::string long_letters(5000, 'x');
  const std::string long_digits(5000, '1');
  struct Case {
    const char* name;
    std::string pid, command, interval, samples;
    std::string line, status;
    bool status_is_prefix = false;  // a command's end is told in its figures, which vary
  } cases[] = {
      {"interval with letters after it", pid, "", "0.2abc", "", gui_bounds_line, bounds_status},
      {"samples with letters after them", pid, "", "", "5abc", gui_bounds_line, bounds_status},
      {"both", pid, "", "0.2abc", "5abc", gui_bounds_line, bounds_status},
      {"a long interval", pid, "", "0.5" + long_letters, "", gui_bounds_line, bounds_status},
      {"a long count", pid, "", "", "1" + long_digits, gui_bounds_line, bounds_status},
      {"a PID with letters after it", "12abc", "", "", "", gui_pid_line, gui_pid_status},
      {"a PID of letters", "abc", "", "0.05", "1", gui_pid_line, gui_pid_status},
      {"a long PID", long_digits, "", "", "", gui_pid_line, gui_pid_status},
      {"a PID with letters, the bounds first", "12abc", "", "9", "", gui_bounds_line,
       bounds_status},
      {"a long command, which runs", "", "true # " + long_letters, "0.05", "1", "",
       "record: exited 0 after ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fill_fields(c.pid, c.command, c.interval, c.samples);
    click(record_x, buttons_y);
    if (c.status_is_prefix)
      EXPECT_EQ(status_label->text.substr(0, c.status.size()), c.status);
    else
      EXPECT_EQ(status_label->text, c.status);
    if (!c.line.empty()) {
      EXPECT_EQ(summary_label->text, c.line);
      EXPECT_EQ(report_view->text, c.line + "\n");
    }
    for (const std::string* field : {&c.pid, &c.command, &c.interval, &c.samples}) {
      if (field->size() <= 40) continue;
      const std::string too_much = field->substr(0, 41);
      for (const std::string* shown : {&report_view->text, &summary_label->text,
                                       &status_label->text})
        EXPECT_EQ(shown->find(too_much), std::string::npos) << "a field quoted at length";
    }
  }
}

TEST_F(WindowActions, NeedPidShowsTheUsageBeforeItsLine) {
  click(record_x, buttons_y);
  const std::string& shown = report_view->text;
  EXPECT_EQ(shown.find("sparkrec - record one process's CPU/mem over time and plot it\n"), 0u);
  EXPECT_NE(shown.find("Usage: sparkrec --pid PID [--interval SEC] [--samples N]\n"),
            std::string::npos);
  EXPECT_EQ(status_label->text, "record: rc 2");
}

TEST_F(WindowActions, SelftestSamplesThisProcess) {
  click(selftest_x, buttons_y);
  EXPECT_EQ(status_label->text, "selftest: rc 0");
  EXPECT_EQ(summary_label->text, "selftest: ok (3 samples plotted)");
  const std::string& shown = report_view->text;
  const std::string tail = "selftest: ok (3 samples plotted)\n";
  ASSERT_GT(shown.size(), tail.size());
  EXPECT_TRUE(
      std::regex_match(shown.substr(0, shown.size() - tail.size()), shown_report(getpid(), 3)))
      << shown;
}

// The fields never reach the recorder unchecked now, so the diagnostic comes as the console
// pass words it for an argument it quotes.
TEST_F(WindowActions, AmpersandQuotedInADiagnosticStaysInTheSummaryLine) {
  const std::string line = "sparkrec: error: invalid --interval '0.5&x' (want seconds > 0)";
  RunResult refused;
  refused.lines.push_back(line);
  refused.exit_code = 2;
  show_run_result(refused, "record: rc 2");
  ASSERT_EQ(summary_label->text, line);
  const Style style = style_registry.find_style(summary_label->style_name);
  EXPECT_EQ(summary_label->layout_lines(style), std::vector<std::string>{line});
}

}  // namespace
