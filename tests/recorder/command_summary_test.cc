// The line a --cmd recording ends with, byte for byte, from recordings made up here: how the
// command ended, what it used, and the command shortened to the terminal's width.
#include "recorder/command_summary.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <utility>
#include <vector>

#include "recorder/recording_points.h"

namespace {

// A recording of `command` with one point per entry of `cpu`, `interval` apart.
Recording made_up(const char* command, const std::vector<double>& cpu, double interval,
                  long peak_rss_kb, int peak_processes) {
  Recording recording;
  recording.command = command;
  recording.interval = interval;
  for (size_t i = 0; i < cpu.size(); ++i) {
    TakenSample s;
    s.elapsed_s = static_cast<double>(i) * interval;
    s.cpu_span_s = i == 0 ? 0 : interval;
    s.cpu_percent = cpu[i];
    s.rss_kb = i == cpu.size() / 2 ? peak_rss_kb : 1024;
    s.processes = i == 1 ? peak_processes : 1;
    add_sample(recording, s, max_recording_points);
  }
  return recording;
}

TEST(CommandSummary, SaysHowTheCommandEndedAndWhatItUsed) {
  // 41.2 s in 0.2 s steps at 370 %, one step at 406 % and a slower one at 264 %: 152.3 s of CPU.
  std::vector<double> busy(207, 370.0);
  busy[0] = 0;  // the first sample measures nothing
  busy[1] = 264;
  busy[100] = 406;
  Recording build = made_up("make -j4", busy, 0.2, 782 * 1024, 12);
  build.end = {CommandEnd::Exited, 0};

  // With the tree's names known, the largest single process is told beside the tree's sum, as
  // time(1) reports it; a single process's would only repeat the sum.
  Recording named = build;
  for (const auto& [name, largest_kb] :
       {std::pair{"make", 4096L}, std::pair{"cc1", 235622L}, std::pair{"as", 20480L}}) {
    NameUsage usage;
    usage.name = name;
    usage.largest_rss_kb = largest_kb;
    named.names.push_back(usage);
  }

  Recording one = made_up("sleep 1", {0, 0, 0}, 0.5, 2048, 1);
  one.end = {CommandEnd::Signalled, SIGSEGV};
  Recording realtime = one;
  realtime.end = {CommandEnd::Signalled, SIGRTMIN + 3};

  std::vector<double> twenty(20, 0.0);
  Recording cut = made_up("make -j4", twenty, 0.5, 2048, 3);
  cut.end.kind = CommandEnd::StillRunning;
  cut.sample_limit = 20;
  Recording bounded = cut;
  bounded.until_exit = true;
  Recording interrupted = made_up("make -j4", {0, 0, 0, 0, 0, 0, 0}, 0.5, 2048, 3);
  interrupted.end.kind = CommandEnd::StillRunning;
  interrupted.sample_limit = 20;
  interrupted.ended_s = 3.24;
  Recording single = made_up("sleep 9", {0}, 30, 2048, 1);
  single.end.kind = CommandEnd::StillRunning;
  single.ended_s = 0.3;

  struct Case {
    const Recording& recording;
    std::string line;
  } cases[] = {
      {build,
       "sparkrec: make -j4: exited 0 after 41.2 s, 152.3 s CPU (mean 370 %, peak 406 %), peak "
       "RSS 782.0 MB, 12 processes"},
      {named,
       "sparkrec: make -j4: exited 0 after 41.2 s, 152.3 s CPU (mean 370 %, peak 406 %), peak "
       "RSS 782.0 MB (largest process 230.1 MB), 12 processes"},
      {one,
       "sparkrec: sleep 1: killed by SIGSEGV after 1.0 s, 0.0 s CPU (mean 0 %, peak 0 %), peak "
       "RSS 2.0 MB, 1 process"},
      {realtime,
       "sparkrec: sleep 1: killed by SIGRTMIN+3 after 1.0 s, 0.0 s CPU (mean 0 %, peak 0 %), "
       "peak RSS 2.0 MB, 1 process"},
      {cut,
       "sparkrec: make -j4: still running after 20 samples (10.0 s), stopped; --until-exit "
       "records it to its end"},
      {bounded, "sparkrec: make -j4: still running after 20 samples (10.0 s), stopped by --samples"},
      {interrupted, "sparkrec: make -j4: still running after 7 samples (3.2 s), stopped"},
      {single, "sparkrec: sleep 9: still running after 1 sample (0.3 s), stopped"},
  };
  for (const Case& c : cases) EXPECT_EQ(command_summary_line(c.recording, 0), c.line);
  EXPECT_EQ(command_end_words(build),
            "exited 0 after 41.2 s, 152.3 s CPU (mean 370 %, peak 406 %), peak RSS 782.0 MB, "
            "12 processes");
}

TEST(CommandSummary, NothingWithoutACommandOrSamples) {
  Recording pid_only = made_up("x", {0, 10}, 0.5, 2048, 1);
  pid_only.command.reset();
  Recording empty;
  empty.command = "true";
  empty.end = {CommandEnd::Exited, 0};
  EXPECT_EQ(command_summary_line(pid_only, 0), "");
  EXPECT_EQ(command_summary_line(empty, 80), "");
}

// The command is what gets shortened, so that the line fits the terminal's columns; the words
// after it stay whole, and the command keeps at least half of the columns. A command of several
// lines is shown on one.
TEST(CommandSummary, TheCommandIsShortenedToTheTerminalsWidth) {
  Recording recording = made_up("", {0, 0}, 0.5, 2048, 1);
  recording.end = {CommandEnd::Exited, 0};
  const std::string words = command_end_words(recording);
  const int fixed = static_cast<int>(std::string("sparkrec: : ").size() + words.size());
  std::string accents;
  for (int i = 0; i < 100; ++i) accents += "é";
  struct Case {
    std::string command;
    int columns;
    std::string shown;
  } cases[] = {
      {"make -j4", 0, "make -j4"},
      {"make -j4", fixed + 8, "make -j4"},
      // Past the edge but short: kept whole, the line wraps.
      {"make -j4 all", 80, "make -j4 all"},
      {std::string(300, 'x'), 2 * fixed + 40, std::string(fixed + 37, 'x') + "..."},
      {std::string(300, 'x'), 80, std::string(37, 'x') + "..."},
      {std::string(300, 'x'), 10, std::string(5, 'x') + "..."},
      // Cut between characters, not inside one.
      {"echo " + accents, 80, "echo " + accents.substr(0, 2 * 32) + "..."},
      {"for i in 1 2\ndo\techo $i\ndone", 0, "for i in 1 2 do echo $i done"},
  };
  for (const Case& c : cases) {
    recording.command = c.command;
    EXPECT_EQ(command_summary_line(recording, c.columns), "sparkrec: " + c.shown + ": " + words)
        << c.columns;
  }
}

}  // namespace

namespace {

// A line too wide for the terminal even with its command shortened goes on to further lines,
// broken where a clause ends: each line within the width, starting clean, and the words, put
// back together with a blank, exactly the one line.
TEST(CommandSummary, AWideLineBreaksWhereAClauseEnds) {
  Recording named = made_up("make -j4", {0, 370, 370}, 0.2, 782 * 1024, 12);
  named.end = {CommandEnd::Exited, 0};
  NameUsage cc1;
  cc1.name = "cc1";
  cc1.largest_rss_kb = 235622;
  named.names.push_back(cc1);
  Recording cut = made_up("make -j4", std::vector<double>(20, 0.0), 0.5, 2048, 3);
  cut.end.kind = CommandEnd::StillRunning;
  cut.sample_limit = 20;
  Recording long_command = cut;
  long_command.command = "make -j4 " + std::string(200, 'x');

  struct Case {
    const Recording& recording;
    int columns;
    std::vector<std::string> lines;
  } cases[] = {
      {named,
       80,
       {"sparkrec: make -j4: exited 0 after 0.4 s, 1.5 s CPU (mean 370 %, peak 370 %),",
        "peak RSS 782.0 MB (largest process 230.1 MB), 12 processes"}},
      {named,
       60,
       {"sparkrec: make -j4: exited 0 after 0.4 s, 1.5 s CPU",
        "(mean 370 %, peak 370 %), peak RSS 782.0 MB",
        "(largest process 230.1 MB), 12 processes"}},
      {cut,
       80,
       {"sparkrec: make -j4: still running after 20 samples (10.0 s), stopped;",
        "--until-exit records it to its end"}},
      {long_command,
       80,
       {"sparkrec: make -j4 " + std::string(28, 'x') + "...:",
        "still running after 20 samples (10.0 s), stopped;", "--until-exit records it to its end"}},
      // No clause's end fits: any blank that does, never inside a word.
      {cut,
       30,
       {"sparkrec: make -j4:", "still running after 20 samples", "(10.0 s), stopped;",
        "--until-exit records it to its", "end"}},
      {cut, 0, {command_summary_line(cut, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    const std::vector<std::string> lines = command_summary_lines(c.recording, c.columns);
    EXPECT_EQ(lines, c.lines);
    std::string joined;
    for (const std::string& line : lines) {
      if (c.columns > 0) {
        EXPECT_LE(static_cast<int>(line.size()), c.columns) << line;
      }
      EXPECT_FALSE(line.empty() || line.front() == ' ' || line.back() == ' ') << line;
      joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, command_summary_line(c.recording, c.columns));
  }
}

}  // namespace
