// The built program's window while it records, used as a user uses it: fields typed and buttons
// pressed through the server's XTEST extension, the window read back as pixels from a second
// connection (the status line read by drawing candidate texts in the same core font), and the
// recorded command followed through the pid it writes into a file.
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include <X11/Xlib.h>
#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/core_font_text.h"
#include "tests/support/program_window_test.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"
#include "tests/support/wait_until.h"
#include "tests/support/window_looks.h"
#include "tests/support/window_places.h"
#include "tests/support/x_probe.h"
#include "tests/support/xdotool.h"
#include "tests/support/xvfb_environment.h"

namespace {

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);


constexpr Box pid_field{145, 12, 200, 32};

// How many lines of text `colour` draws inside `box`: runs of rows that hold it.
int text_lines(const Capture& c, uint32_t colour, const Box& box) {
  return static_cast<int>(ink_lines(c, colour, box.x, box.y, box.w, box.h).size());
}

Capture part(const Capture& c, const Box& box) {
  Capture p;
  p.width = box.w;
  p.height = box.h;
  for (int y = box.y; y < box.y + box.h; ++y)
    for (int x = box.x; x < box.x + box.w; ++x) p.pixels.push_back(c.at(x, y));
  return p;
}

bool gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// The processes whose parent is `parent`, from field 4 of every /proc/PID/stat.
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    const std::string stat = read_whole_file("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    int ppid = 0;
    if (paren != std::string::npos &&
        std::sscanf(stat.c_str() + paren + 1, " %*c %d", &ppid) == 1 && ppid == parent)
      children.push_back(pid);
  }
  closedir(proc);
  return children;
}

// The points a chart panel shows in `colour` between rows top and bottom: runs of columns where
// the colour stands a dot's height (the line alone is thinner).
int chart_points(const Capture& c, uint32_t colour, int top, int bottom) {
  int points = 0;
  bool in_point = false;
  for (int x = chart_box.x; x < chart_box.x + chart_box.w; ++x) {
    int tall = 0;
    for (int y = top; y < bottom; ++y) tall += channel_distance(c.at(x, y), colour) <= 24;
    points += tall >= 3 && !in_point;
    in_point = tall >= 3;
  }
  return points;
}
// The chart's two panels at 760 x 560: CPU above, RSS below.
constexpr int cpu_plot_top = 232, cpu_plot_bottom = 292, rss_plot_top = 308, rss_plot_bottom = 368;

// A recording of `samples` samples of process `pid` as the console prints it.
std::regex console_report(pid_t pid, int samples) {
  return std::regex(console_report_pattern(pid, samples));
}

// The chart's series colours in a look: the theme's blue and orange, the saved plot's without
// one; where one falls short of 3:1 on the chart's face, the nearest colour that reaches it.
struct ChartColours {
  uint32_t cpu, rss;
};
ChartColours chart_colours(const Look& look) {
  if (std::string(look.theme) == "nord") return {0x88C0D0, 0xD69581};
  if (std::string(look.theme) == "solarized-light") return {0x217AB9, 0xCB4B16};
  return {0x1F77B4, 0xD95F02};
}

struct LiveRecording : ProgramWindowTest {
  Look look = plain;
  TempDir dir;
  std::string example;  // the example recording as the console prints it
  Capture at_launch;

  void SetUp() override {
    ProgramWindowTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_FALSE(dir.path.empty());
    const ProgramRun mock = run_program(SPARKREC_BINARY, {"--logic", "mock"});
    ASSERT_EQ(mock.exit_code, 0) << mock.err;
    example = mock.out;
  }

  void launch(const Look& with = plain) {
    look = with;
    if (*with.theme)
      start_window({"--theme", with.theme});
    else
      start_window({});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(shows([&](const Capture& c) {
      at_launch = c;
      return status_reads(c, "mock data (launch)") && text_lines(c, look.text, summary_strip) == 1;
    })) << "the example was never shown";
    ASSERT_TRUE(prints([&] { return program.out == example; })) << program.out;
  }


  bool status_reads(const Capture& c, const std::string& text) {
    return box_shows_text(probe, c, look.text, status_strip.x, status_strip.y, status_strip.w,
                          status_strip.h, text);
  }
  // K of "record: sample K/TOTAL" in the status line, or 0.
  int status_sample(const Capture& c, int total) {
    for (int k = 1; k <= total; ++k)
      if (status_reads(c, "record: sample " + std::to_string(k) + "/" + std::to_string(total)))
        return k;
    return 0;
  }
  // Whether the report view shows `n` lines of text, or is full when they do not fit.
  bool view_holds(const Capture& c, int n) {
    const int visible = *look.theme ? report_lines_rounded : report_lines_plain;
    return text_lines(c, look.in_fields(), report_inside) == std::min(n, visible);
  }
  // A whole picture of the window during a recording, after sample K of `total` (returned), with
  // the view showing K lines; the summary line is drawn last, so the redraw was complete.
  bool shows_sample(int total, const std::function<bool(int)>& wanted, Capture& picture, int& k) {
    return shows([&](const Capture& c) {
      picture = c;
      k = status_sample(c, total);
      return k > 0 && wanted(k) && view_holds(c, k) && text_lines(c, look.text, summary_strip) == 1;
    });
  }

  void type_into(int x, int y, const std::string& text) {
    click(x, y);
    user({"type", "--delay", "10", text});
  }
  void key(const char* name) {
    user({"mousemove", "--window", std::to_string(window), "400", "300", "key", name});
  }

  // Records a command that writes its pid into a file and then sleeps, with the interval and
  // count given, started by a click on Record or by Return in the command field; returns the
  // command's pid once it has written it.
  pid_t start_recording(const std::string& interval, const std::string& samples,
                        bool by_return = false) {
    const std::string pidfile = dir.file("command.pid");
    type_into(interval_x, fields_y, interval);
    type_into(samples_x, fields_y, samples);
    type_into(command_x, command_y, "echo $$ > " + pidfile + "; exec sleep 60");
    if (by_return)
      user({"key", "Return"});
    else
      click(record_x, buttons_y);
    std::string written;
    EXPECT_TRUE(wait_until([&] {
      written = read_whole_file(pidfile);
      return written.ends_with("\n");
    })) << "the command never ran";
    return std::atoi(written.c_str());
  }

  // The stopped recording's console report: waits for it and returns how many samples it has.
  int stopped_report(pid_t command, std::string& report) {
    EXPECT_TRUE(prints([&] {
      return program.out.find(" samples over ~") != std::string::npos &&
             program.out.ends_with(" MB\n");
    })) << program.out;
    report = program.out.substr(std::min(example.size(), program.out.size()));
    std::smatch header;
    if (!std::regex_search(report, header, std::regex("process [0-9]+, ([0-9]+) samples")))
      return 0;
    const int taken = std::atoi(header[1].str().c_str());
    EXPECT_TRUE(std::regex_match(report, console_report(command, taken))) << report;
    return taken;
  }

  void close_and_expect_zero() {
    send_delete_window(probe, window);
    ASSERT_TRUE(program.wait_exit()) << "still running after WM_DELETE_WINDOW";
    EXPECT_EQ(program.exit_status, 0) << program.err;
  }
};

struct LiveInLook : LiveRecording, testing::WithParamInterface<Look> {};

TEST_P(LiveInLook, StatusAndViewFollowTheRecordingSampleBySample) {
  launch(GetParam());
  // From the keyboard, so that the pointer is not over the button, which would light it.
  const pid_t command = start_recording("0.5", "20", true);
  Capture first, second;
  int k1 = 0, k2 = 0;
  ASSERT_TRUE(shows_sample(
      20, [](int) { return true; }, first, k1))
      << "no live status";
  ASSERT_TRUE(shows_sample(
      20, [&](int k) { return k > k1; }, second, k2))
      << "stuck at " << k1;
  EXPECT_NE(first, second);
  // Nothing goes to the console before the run has ended.
  EXPECT_EQ(program.out, example);
  // The chart has a point for every sample taken, but for the first one's CPU figure; and the
  // Record button reads Stop while a click on it stops the recording.
  const ChartColours colours = chart_colours(look);
  const int button_text = static_cast<int>(look.in_fields());
  for (const auto& [picture, k] : {std::pair{first, k1}, std::pair{second, k2}}) {
    EXPECT_EQ(chart_points(picture, colours.rss, rss_plot_top, rss_plot_bottom), k) << k;
    EXPECT_EQ(chart_points(picture, colours.cpu, cpu_plot_top, cpu_plot_bottom), k - 1) << k;
    EXPECT_TRUE(box_shows_text(probe, picture, static_cast<uint32_t>(button_text), 20, 140, 150, 34,
                               "Stop"));
  }

  key("Escape");
  std::string report;
  stopped_report(command, report);
  EXPECT_TRUE(shows([&](const Capture& c) {
    return box_shows_text(probe, c, look.in_fields(), 20, 140, 150, 34, "Record");
  })) << "the button did not read Record again";
  close_and_expect_zero();
}

INSTANTIATE_TEST_SUITE_P(Themes, LiveInLook, testing::ValuesIn(window_looks), LookName());

// A window laid over the program's and taken away again leaves the uncovered part to the
// program's Expose handling; samples 2 s apart leave it no other redraw in the meantime.
TEST_F(LiveRecording, AnExposeDuringARecordingIsAnswered) {
  launch();
  const pid_t command = start_recording("2", "5");
  const WindowBox box = window_box(probe, window);
  constexpr uint32_t cover_colour = 0xFF00FF;
  bool answered = false;
  for (int attempt = 0; attempt < 3 && !answered; ++attempt) {
    Capture before;
    int k = 0;
    ASSERT_TRUE(shows_sample(
        5, [](int k) { return k < 5; }, before, k));
    const Window cover = XCreateSimpleWindow(probe, DefaultRootWindow(probe), box.x, box.y,
                                             static_cast<unsigned>(box.width),
                                             static_cast<unsigned>(box.height), 0, 0, cover_colour);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    XChangeWindowAttributes(probe, cover, CWOverrideRedirect, &attributes);
    XMapRaised(probe, cover);
    XSync(probe, False);
    ASSERT_TRUE(wait_until([&] {
      const Capture screen = capture_window(probe, DefaultRootWindow(probe));
      return window_viewable(probe, cover) && screen.count(cover_colour, box.x, box.y, box.width,
                                                           box.height) == box.width * box.height;
    })) << "the cover never showed";
    XDestroyWindow(probe, cover);
    XSync(probe, False);
    // The same picture again, unless the next sample came first and redrew it anyway.
    int now = k;
    ASSERT_TRUE(shows([&](const Capture& c) {
      answered = c == before;
      now = status_sample(c, 5);
      return answered || (now != k && now != 0);
    }));
  }
  EXPECT_TRUE(answered) << "the uncovered window was left to the next sample";
  EXPECT_EQ(program.out, example);  // still recording

  key("Escape");
  std::string report;
  stopped_report(command, report);
  close_and_expect_zero();
}

// The two ways to stop, each with input that arrives meanwhile and must be dropped: typing into
// the PID field, and clicks on Show example data and Run selftest.
struct Stop {
  const char* name;
  std::function<void(LiveRecording&)> gesture;
};
void PrintTo(const Stop& stop, std::ostream* out) { *out << stop.name; }

struct StopWith : LiveRecording, testing::WithParamInterface<Stop> {};

TEST_P(StopWith, StopsTheCommandShowsTheSamplesTakenAndDropsOtherInput) {
  launch();
  const pid_t command = start_recording("0.2", "40");
  Capture c;
  int k = 0;
  ASSERT_TRUE(shows_sample(
      40, [](int k) { return k >= 2; }, c, k));
  type_into(pid_x, pid_y, "123");
  click(example_x, buttons_y);
  click(selftest_x, buttons_y);
  GetParam().gesture(*this);

  std::string report;
  const int taken = stopped_report(command, report);
  ASSERT_GE(taken, 2);
  EXPECT_LT(taken, 40);
  EXPECT_TRUE(gone(command)) << "the command is still there";
  EXPECT_EQ(children_of(program.pid), std::vector<pid_t>{}) << "something is left running";
  const std::string status = "record: stopped after " + std::to_string(taken) + " samples";
  // The finished report: its sample lines, the header and both sparklines, then the summary of
  // the stopped command (on one line or wrapped in two, for the long path in the command).
  EXPECT_TRUE(shows([&](const Capture& c) {
    return status_reads(c, status) && (view_holds(c, taken + 4) || view_holds(c, taken + 5));
  })) << status;
  // The window fits the line to 80 columns, so the long command may be shortened.
  const std::string command_start = "sparkrec: echo $$ > " + dir.file("").substr(0, 8);
  const std::string ending = ": still running after " + std::to_string(taken) + " samples (";
  EXPECT_TRUE(program.err.starts_with(command_start) &&
              program.err.find(ending) != std::string::npos &&
              program.err.ends_with(" s), stopped\n"))
      << program.err;

  // Nothing typed or clicked during the recording comes back: the next click is the next thing
  // the window does, and the PID field is as it was at start-up.
  click(example_x, buttons_y);
  ASSERT_TRUE(prints([&] { return program.out.size() >= example.size() * 2 + report.size(); }));
  EXPECT_EQ(program.out, example + report + example);
  EXPECT_TRUE(shows([&](const Capture& c) {
    return status_reads(c, "mock data") && part(c, pid_field) == part(at_launch, pid_field);
  })) << "the PID field took what was typed during the recording";
  EXPECT_EQ(std::count(program.err.begin(), program.err.end(), '\n'), 1) << program.err;
  close_and_expect_zero();
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, StopWith,
    testing::Values(Stop{"Escape", [](LiveRecording& t) { t.key("Escape"); }},
                    Stop{"Record", [](LiveRecording& t) { t.click(record_x, buttons_y); }}),
    [](const testing::TestParamInfo<Stop>& info) { return std::string(info.param.name); });

// A command with the Samples field left empty is recorded to its end, past the 20 samples an
// empty field stands for otherwise: the status counts up without a total, and then says how the
// command ended, in the words of the summary line the console gets.
TEST_F(LiveRecording, ACommandIsRecordedToItsEndWithTheSamplesFieldEmpty) {
  launch();
  const std::string go = dir.file("go");
  const std::string command = "while [ ! -e " + go + " ]; do sleep 0.02; done";
  type_into(command_x, command_y, command);
  type_into(interval_x, fields_y, "0.05");
  click(record_x, buttons_y);
  int k = 0;
  ASSERT_TRUE(shows([&](const Capture& c) {
    for (k = 21; k <= 400; ++k)
      if (status_reads(c, "record: sample " + std::to_string(k) + ", until the command ends"))
        return true;
    return false;
  })) << "not recording past 20 samples";
  EXPECT_EQ(program.out, example);  // still recording
  write_whole_file(go, "");

  // The command as the line names it: whole, or shortened to fit the window's 80 columns.
  ASSERT_TRUE(prints([&] { return program.err.ends_with("\n"); })) << program.err;
  ASSERT_TRUE(program.err.starts_with("sparkrec: while [ ! -e ")) << program.err;
  const size_t words = program.err.find(": exited 0 after ");
  ASSERT_NE(words, std::string::npos) << program.err;
  // The status has the tree's figures, without the largest single process the line adds.
  const std::string status = std::regex_replace(
      "record: " + program.err.substr(words + 2, program.err.size() - words - 3),
      std::regex(R"( \(largest process [0-9.]+ MB\))"), "");
  EXPECT_TRUE(shows([&](const Capture& c) { return status_reads(c, status); })) << status;
  // The whole recording on the console: every sample up to the command's end.
  const std::string report = program.out.substr(example.size());
  std::smatch header;
  ASSERT_TRUE(std::regex_search(report, header, std::regex("process ([0-9]+), ([0-9]+) samples")))
      << report;
  const int taken = std::atoi(header[2].str().c_str());
  EXPECT_GE(taken, k) << report;
  EXPECT_TRUE(std::regex_match(report, console_report(std::atoi(header[1].str().c_str()), taken)))
      << report;
  EXPECT_EQ(children_of(program.pid), std::vector<pid_t>{}) << "something is left running";
  close_and_expect_zero();
}

TEST_F(LiveRecording, CloseDuringARecordingStopsItAndEndsTheProgram) {
  launch();
  const pid_t command = start_recording("0.2", "40");
  Capture c;
  int k = 0;
  ASSERT_TRUE(shows_sample(
      40, [](int k) { return k >= 2; }, c, k));
  send_delete_window(probe, window);
  ASSERT_TRUE(program.wait_exit()) << "still running after WM_DELETE_WINDOW";
  EXPECT_EQ(program.exit_status, 0) << program.err;
  EXPECT_TRUE(gone(command)) << "the command is still there";
  // The samples taken were echoed as a finished report before the end.
  const std::string report = program.out.substr(std::min(example.size(), program.out.size()));
  std::smatch header;
  ASSERT_TRUE(std::regex_search(report, header, std::regex("process [0-9]+, ([0-9]+) samples")))
      << report;
  const int taken = std::atoi(header[1].str().c_str());
  EXPECT_GE(taken, 2);
  EXPECT_LT(taken, 40);
  EXPECT_TRUE(std::regex_match(report, console_report(command, taken))) << report;
}

}  // namespace
