// The built program's window actions, used as a user uses them: fields typed and buttons pressed
// through the server's XTEST extension, the window read back as pixels from a second connection,
// and the program's standard output and error read as the console echo of every action.
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/program_window_test.h"
#include "tests/support/run_program.h"
#include "tests/support/signal_process.h"
#include "tests/support/text_lines.h"
#include "tests/support/wait_until.h"
#include "tests/support/window_looks.h"
#include "tests/support/window_places.h"
#include "tests/support/x_probe.h"
#include "tests/support/xdotool.h"
#include "tests/support/xvfb_environment.h"

namespace {

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

constexpr int cell = 7;  // the fixed font's advance

size_t occurrences(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// The lines of `colour` inside `box`, top to bottom.
std::vector<InkLine> ink_lines(const Capture& c, uint32_t colour, const Box& box) {
  return ink_lines(c, colour, box.x, box.y, box.w, box.h);
}

// A recording of `samples` samples of process `pid` as the console prints it.
std::regex console_report(pid_t pid, int samples) {
  return std::regex(console_report_pattern(pid, samples));
}

// The width in cells of the single line of text in `box`; 0 without text, -1 for more lines.
int line_cells(const Capture& c, uint32_t colour, const Box& box) {
  const std::vector<InkLine> lines = ink_lines(c, colour, box);
  if (lines.empty()) return 0;
  return lines.size() == 1 ? lines[0].cells(cell) : -1;
}

struct WindowActions : ProgramWindowTest {
  Look look = plain;

  // The report view's visible lines in the look.
  int view_lines() const { return *look.theme ? report_lines_rounded : report_lines_plain; }
  // The cells a one-line text takes in the summary line, which cuts one that would run past its
  // edge to what fits with "…", drawn in one cell, after it.
  int summary_cells(const std::string& text) const {
    const int room = summary_strip.x + 720 - (summary_strip.x + (*look.theme ? 14 : 2));
    const int cells = static_cast<int>(code_points(text));
    if (cells * cell <= room) return cells;
    size_t kept = static_cast<size_t>((room - cell) / cell);
    while (kept > 0 && text[kept - 1] == ' ') --kept;  // no blank before the "…"
    return static_cast<int>(kept) + 1;
  }
  std::string example;  // the example recording as the console prints it
  Capture at_launch;    // the window's first picture
  std::vector<std::unique_ptr<ChildProcess>> children;

  void SetUp() override {
    ProgramWindowTest::SetUp();
    if (HasFatalFailure()) return;
    const ProgramRun mock = run_program(SPARKREC_BINARY, {"--logic", "mock"});
    ASSERT_EQ(mock.exit_code, 0) << mock.err;
    example = mock.out;
    ASSERT_FALSE(example.empty());
  }

  // A `sleep` child to record; killed and reaped with the test.
  pid_t sleeper() {
    children.push_back(std::make_unique<ChildProcess>());
    EXPECT_TRUE(children.back()->start({"/bin/sleep", "60"}));
    return children.back()->pid;
  }

  // Starts the program in `with` and waits until it shows the example and has echoed it.
  void launch(const Look& with = plain) {
    look = with;
    if (*with.theme)
      start_window({"--theme", with.theme});
    else
      start_window({});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(shows_lines("mock data (launch)", "example recording, nothing sampled", at_launch))
        << "the example was never shown";
    ASSERT_TRUE(prints([&] { return program.out == example; })) << program.out;
  }

  // Waits until the status and summary lines are as wide as `status` and `summary` (in
  // characters) and returns that picture. The summary line is drawn last, so the redraw that
  // put it there has drawn the report view too.
  bool shows_lines(const std::string& status, const std::string& summary, Capture& picture) {
    return shows([&](const Capture& c) {
      picture = c;
      return line_cells(c, look.text, status_strip) == static_cast<int>(code_points(status)) &&
             line_cells(c, look.text, summary_strip) == summary_cells(summary);
    });
  }

  void type_into(int x, int y, const std::string& text) {
    click(x, y);
    user({"type", "--delay", "10", text});
  }

  void close_and_expect_zero() {
    send_delete_window(probe, window);
    ASSERT_TRUE(program.wait_exit()) << "still running after WM_DELETE_WINDOW";
    EXPECT_EQ(program.exit_status, 0) << program.err;
  }
};

struct RecordInLook : WindowActions, testing::WithParamInterface<Look> {};

TEST_P(RecordInLook, TypedPidIntervalAndSamplesThenReturnShowTheSamplesSparklinesAndSummary) {
  launch(GetParam());
  const pid_t pid = sleeper();
  type_into(pid_x, pid_y, std::to_string(pid));
  type_into(interval_x, fields_y, "0.05");
  type_into(samples_x, fields_y, "5");
  click(pid_x, pid_y);
  user({"key", "Return"});

  ASSERT_TRUE(prints([&] { return occurrences(program.out, "rss : ") == 2; })) << program.out;
  const std::string report = program.out.substr(example.size());
  EXPECT_TRUE(std::regex_match(report, console_report(pid, 5))) << report;
  const std::string cpu_row = line_starting(report, "cpu%: ");
  const std::string rss_row = line_starting(report, "rss : ");

  // Five samples, the header and both sparklines do not fit the view under the chart: it shows
  // their end, the sparklines last, each one cell a sample; the summary line repeats the last.
  Capture c;
  ASSERT_TRUE(shows_lines("record: rc 0", rss_row, c)) << "the run was not shown";
  const std::vector<InkLine> lines = ink_lines(c, look.in_fields(), report_inside);
  const size_t shown = static_cast<size_t>(view_lines());
  ASSERT_EQ(lines.size(), shown) << report;
  EXPECT_EQ(lines[shown - 2].cells(cell), static_cast<int>(code_points(cpu_row))) << cpu_row;
  EXPECT_EQ(lines[shown - 1].cells(cell), static_cast<int>(code_points(rss_row))) << rss_row;

  // The Record button runs the same recording again.
  click(record_x, buttons_y);
  const std::string header = "process " + std::to_string(pid) + ", 5 samples over ~";
  ASSERT_TRUE(prints([&] { return occurrences(program.out, header) == 2; })) << program.out;
  EXPECT_EQ(program.err, "");
  close_and_expect_zero();
}

INSTANTIATE_TEST_SUITE_P(Themes, RecordInLook, testing::ValuesIn(window_looks), LookName());

TEST_F(WindowActions, ShowExampleTwiceEchoesItTwiceAndShowsTheSameText) {
  launch();
  std::vector<Capture> shown;
  for (size_t times = 2; times <= 3; ++times) {
    click(example_x, buttons_y);
    ASSERT_TRUE(prints([&] { return program.out.size() == times * example.size(); }));
    EXPECT_EQ(occurrences(program.out, example), times);
    Capture c;
    ASSERT_TRUE(shows_lines("mock data", "example recording, nothing sampled", c));
    shown.push_back(c);
  }
  EXPECT_EQ(shown[0], shown[1]);
  // The view holds what it held at start-up: the last of the 14 lines, the sparklines one cell
  // a sample above the closing line.
  const std::vector<InkLine> lines = ink_lines(shown[1], look.in_fields(), report_inside);
  const std::vector<InkLine> launch_lines = ink_lines(at_launch, look.in_fields(), report_inside);
  const size_t visible = static_cast<size_t>(view_lines());
  ASSERT_EQ(lines.size(), visible);
  ASSERT_EQ(launch_lines.size(), visible);
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].cells(cell), launch_lines[i].cells(cell)) << i;
  EXPECT_EQ(lines[visible - 3].cells(cell),
            static_cast<int>(code_points(line_starting(example, "cpu%: "))));
  EXPECT_EQ(lines[visible - 2].cells(cell),
            static_cast<int>(code_points(line_starting(example, "rss : "))));
  EXPECT_EQ(program.err, "");
  close_and_expect_zero();
}

TEST_F(WindowActions, SelftestButtonSamplesTheProgramItself) {
  launch();
  click(selftest_x, buttons_y);
  const std::string ok = "selftest: ok (3 samples plotted)";
  ASSERT_TRUE(prints([&] { return program.out.find(ok + "\n") != std::string::npos; }))
      << program.out;
  EXPECT_NE(program.out.find("process " + std::to_string(program.pid) + ", 3 samples"),
            std::string::npos)
      << program.out;
  Capture c;
  EXPECT_TRUE(shows_lines("selftest: rc 0", ok, c));
  // Three samples, the header, the sparklines and the verdict: seven lines, the last five shown.
  EXPECT_EQ(ink_lines(c, look.in_fields(), report_inside).size(),
            static_cast<size_t>(view_lines()));
  close_and_expect_zero();
}

TEST_F(WindowActions, FieldsOutsideTheBoundsAreRefusedAndNothingRuns) {
  launch();
  type_into(pid_x, pid_y, std::to_string(sleeper()));
  type_into(interval_x, fields_y, "0.6");  // 0.6 s x the default 20 samples: 12 s
  click(record_x, buttons_y);
  const std::string bounds =
      "sparkrec: GUI recording must be interval 0.05..2s, samples 1..60, at most ~10s total "
      "(empty = 0.5s x 20)";
  ASSERT_TRUE(prints([&] { return program.err == bounds + "\n"; })) << program.err;
  EXPECT_EQ(program.out, example);  // nothing was recorded before the refusal
  Capture c;
  ASSERT_TRUE(shows_lines("record: out of GUI bounds", bounds, c));
  // The view wraps the one line in two.
  const std::vector<InkLine> lines = ink_lines(c, look.in_fields(), report_inside);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].cells(cell) + 1 + lines[1].cells(cell), static_cast<int>(bounds.size()));
  close_and_expect_zero();
}

TEST_F(WindowActions, CommandWinsOverThePid) {
  launch();
  const pid_t pid = sleeper();
  type_into(pid_x, pid_y, std::to_string(pid));
  type_into(command_x, command_y, "sleep 5");
  type_into(interval_x, fields_y, "0.05");
  type_into(samples_x, fields_y, "3");
  click(command_x, command_y);
  user({"key", "Return"});
  ASSERT_TRUE(prints([&] { return occurrences(program.out, "rss : ") == 2; })) << program.out;
  const std::string report = program.out.substr(example.size());
  const std::string header = line_starting(report, "process ");
  ASSERT_FALSE(header.empty()) << report;
  const int recorded = std::atoi(header.c_str() + 8);
  EXPECT_GT(recorded, 0);
  EXPECT_NE(recorded, pid) << header;
  EXPECT_TRUE(std::regex_match(report, console_report(recorded, 3))) << report;
  // The count stopped the command; the summary says so, and the status in its words.
  const std::string stopped =
      "still running after 3 samples (0.2 s), stopped; --until-exit records it to its end";
  EXPECT_EQ(program.err, "sparkrec: sleep 5: " + stopped + "\n");
  Capture c;
  EXPECT_TRUE(shows_lines("record: " + stopped, "sparkrec: sleep 5: " + stopped, c));
  close_and_expect_zero();
}

TEST_F(WindowActions, RecorderErrorsShowTheirLinesAndTheWindowStaysUsable) {
  launch();
  Capture c;

  // Nothing filled in: the recorder's usage and its need-pid line.
  click(record_x, buttons_y);
  const std::string need_pid = "sparkrec: need --pid PID or --cmd COMMAND";
  ASSERT_TRUE(prints([&] { return program.err == need_pid + "\n"; })) << program.err;
  EXPECT_NE(program.out.find("Usage: sparkrec --pid PID", example.size()), std::string::npos);
  ASSERT_TRUE(shows_lines("record: rc 2", need_pid, c));
  // 10 usage lines and 1 diagnostic, the last of them shown.
  EXPECT_EQ(ink_lines(c, look.in_fields(), report_inside).size(),
            static_cast<size_t>(view_lines()));

  // A process that is gone.
  pid_t gone = 0;
  {
    ChildProcess child;
    ASSERT_TRUE(child.start({"/bin/true"}));
    gone = child.pid;
    ASSERT_TRUE(child.wait_exit());
  }
  type_into(pid_x, pid_y, std::to_string(gone));
  type_into(interval_x, fields_y, "0.05");
  click(pid_x, pid_y);
  user({"key", "Return"});
  const std::string no_samples =
      "sparkrec: no samples (process " + std::to_string(gone) + " gone?)";
  std::string err = need_pid + "\n" + no_samples + "\n";
  ASSERT_TRUE(prints([&] { return program.err == err; })) << program.err;
  ASSERT_TRUE(shows_lines("record: rc 1", no_samples, c));
  EXPECT_EQ(ink_lines(c, look.in_fields(), report_inside).size(), 1u);

  // Letters after the interval: the window's own refusal, before anything is sampled.
  type_into(interval_x, fields_y, "abc");
  click(pid_x, pid_y);
  user({"key", "Return"});
  const std::string bounds =
      "sparkrec: GUI recording must be interval 0.05..2s, samples 1..60, at most ~10s total "
      "(empty = 0.5s x 20)";
  err += bounds + "\n";
  ASSERT_TRUE(prints([&] { return program.err == err; })) << program.err;
  ASSERT_TRUE(shows_lines("record: out of GUI bounds", bounds, c));

  // Still usable: the example comes back.
  const size_t printed = program.out.size();
  click(example_x, buttons_y);
  ASSERT_TRUE(prints([&] { return program.out.size() == printed + example.size(); }));
  EXPECT_EQ(program.out.substr(printed), example);
  EXPECT_TRUE(shows_lines("mock data", "example recording, nothing sampled", c));
  close_and_expect_zero();
}

// The program started from a terminal that has since gone, or piped into a reader that stopped:
// standard output and error are pipes without a reader. Every action's echo then fails, and the
// window must carry on regardless.
TEST_F(WindowActions, StreamsWithoutReaderLeaveTheWindowWorking) {
  int out[2], err[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  char* argv[] = {const_cast<char*>(SPARKREC_BINARY), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, SPARKREC_BINARY, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);  // no reader is left
  ASSERT_EQ(spawned, 0);
  int status = -1;
  auto ended = [&] { return waitpid(pid, &status, WNOHANG) == pid; };

  bool gone = false;
  ASSERT_TRUE(wait_until([&] {
    window = find_window_by_name(probe, title);
    gone = ended();
    return (window && window_viewable(probe, window)) || gone;
  })) << "no window";
  ASSERT_FALSE(gone) << "ended with status " << status << " at start-up";
  Capture c;
  ASSERT_TRUE(shows_lines("mock data (launch)", "example recording, nothing sampled", c));
  click(example_x, buttons_y);  // echoes the example into the dead pipe
  click(record_x, buttons_y);   // and the need-pid usage and line
  const bool shown = shows_lines("record: rc 2", "sparkrec: need --pid PID or --cmd COMMAND", c);
  gone = ended();
  if (!gone) {
    send_delete_window(probe, window);
    gone = wait_until([&] { return ended(); });
  }
  if (!gone) {
    signal_process(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(shown) << "the record action was not shown";
  ASSERT_TRUE(gone) << "still running after WM_DELETE_WINDOW";
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
