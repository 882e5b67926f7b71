// Recording a command to its end, in the test's own process: the last piece of a command that
// ends between two samples is counted, so the CPU figures add up to what the tree really used
// (the RUSAGE_CHILDREN delta of this process, which reaps the shell); and a recording longer
// than its points' bound keeps its CPU seconds and its peaks as the points merge.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "recorder/recording_points.h"
#include "run/run_recorder.h"
#include "tests/support/run_program.h"
#include "tests/support/test_process.h"
#include "tests/support/text_lines.h"

namespace {

struct CommandRun {
  RunResult result;
  Recording recording;
  double tree_cpu_seconds = 0;  // what the tree used, from the reaped children's rusage
  long largest_rss_kb = 0;      // the largest RSS of any sample, seen as they came
  int most_processes = 0;
};

CommandRun record(const std::vector<std::string>& args) {
  CommandRun run;
  RecordingHooks hooks;
  hooks.after_sample = [&](const Recording& recording, const std::string&) {
    // The latest sample is in the last point, merged or not.
    run.largest_rss_kb = std::max(run.largest_rss_kb, recording.rss_kb.back());
    run.most_processes = std::max(run.most_processes, recording.processes.back());
    return true;
  };
  hooks.finished = [&](const Recording& recording) { run.recording = recording; };
  const double before = reaped_children_cpu_seconds();
  run.result = run_recorder(args, hooks);
  run.tree_cpu_seconds = reaped_children_cpu_seconds() - before;
  return run;
}

// Within a clock tick per member of the tree (each member's time is read in whole ticks), and
// what the shell used loading before the first sample.
void expect_cpu_adds_up(const CommandRun& run, int members) {
  const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  const double recorded = recording_cpu_seconds(run.recording);
  EXPECT_GT(run.tree_cpu_seconds, 0.1) << run.result.text;
  EXPECT_NEAR(recorded, run.tree_cpu_seconds, members * tick + 0.005) << run.result.text;
}

// Both end in the middle of an interval: before, their last piece (all of the first one's
// work) fell between samples and was lost.
TEST(UntilExit, TheLastPieceOfACommandIsCounted) {
  struct Case {
    const char* command;
    int members;  // the shell, sleep, timeout and sha256sum, as far as they take part
    int samples;  // at 0, 0.5 and 1.0 s (the first), then the end unless a sliver folded in
  } cases[] = {
      {"sleep 1; timeout 0.45 sha256sum /dev/zero", 4, 3},  // 4 unless a late sample made a sliver
      {"timeout 0.7 sha256sum /dev/zero", 3, 2},  // the end's 0.2 s folds into the one at 0.5 s
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const CommandRun run = record({"--cmd", c.command, "--interval", "0.5", "--samples", "15"});
    ASSERT_EQ(run.result.exit_code, 0) << run.result.lines.back();
    const Recording& r = run.recording;
    ASSERT_GE(r.point_count, c.samples) << run.result.text;
    EXPECT_EQ(r.end.kind, CommandEnd::Exited);
    EXPECT_EQ(r.end.code, 124);  // timeout's own status for a command it ended
    expect_cpu_adds_up(run, c.members);
    // The CPU figures' spans cover the recording up to the end, a last sliver folded into the
    // sample before; the RSS at the end is the last read (the tree is gone by then), not 0.
    const int last = r.point_count - 1;
    double spans = 0;
    for (int i = 0; i < r.point_count; ++i) spans += r.cpu_span_s[i];
    EXPECT_NEAR(spans, r.last_sample_s, 0.01);
    // A sliver folded in leaves the point its own time and takes its span to the end.
    const bool folded = r.last_sample_s > r.elapsed_s[last] + 1e-9;
    if (!folded) {
      EXPECT_EQ(r.rss_kb[last], r.rss_kb[last - 1]);
    }
    EXPECT_GT(r.rss_kb[last], 0);
    EXPECT_EQ(count_lines_starting(run.result.text, "sample "), r.point_count);
    EXPECT_TRUE(reaped_or_ended_now(r.pid));
  }
}

// A test's bound of 8 points: a busy recording of about 60 samples merges three times, and
// still has every CPU second and its peaks; the report numbers each line by the first sample
// its point stands for, and its header counts the samples really taken.
TEST(UntilExit, MergedPointsKeepTheCpuSecondsAndThePeaks) {
  struct LimitForTests {
    LimitForTests() { set_recording_point_limit_for_tests(8); }
    ~LimitForTests() { set_recording_point_limit_for_tests(0); }
  } limit;
  const CommandRun run = record({"--until-exit", "--cmd",
                                 "sha256sum /dev/zero & sha256sum /dev/zero & sleep 1.2; kill $!",
                                 "--interval", "0.02"});
  ASSERT_EQ(run.result.exit_code, 0);
  const Recording& r = run.recording;
  ASSERT_GT(r.sample_count, 16) << run.result.text;
  EXPECT_LE(r.point_count, 8);
  EXPECT_GE(r.samples_per_point, 4);
  EXPECT_EQ(*std::max_element(r.rss_kb.begin(), r.rss_kb.end()), run.largest_rss_kb);
  EXPECT_EQ(*std::max_element(r.processes.begin(), r.processes.end()), run.most_processes);
  // One sha256sum is killed, the other left to the end of the run: the kill and the stop.
  expect_cpu_adds_up(run, run.most_processes + 1);

  std::string lines;
  for (int i = 0; i < r.point_count; ++i)
    lines += "sample " + std::to_string(i * r.samples_per_point + 1) + ": ";
  std::string numbers;
  for (const std::string& line : lines_of(run.result.text))
    if (line.starts_with("sample ")) numbers += line.substr(0, line.find(':') + 2);
  EXPECT_EQ(numbers, lines) << run.result.text;
  EXPECT_NE(run.result.text.find("process " + std::to_string(r.pid) + ", " +
                                 std::to_string(r.sample_count) + " samples over ~"),
            std::string::npos)
      << run.result.text;
  EXPECT_TRUE(reaped_or_ended_now(r.pid));
}

// With --until-exit a count is an upper bound only, so it may pass the points' bound; the end
// of the command ends the recording well before it.
TEST(UntilExit, AnyCountIsAnUpperBound) {
  const CommandRun run =
      record({"--until-exit", "--cmd", "sleep 0.2", "--samples", "2000000000", "--interval", "0.05"});
  EXPECT_EQ(run.result.exit_code, 0);
  EXPECT_EQ(run.result.command_status, 0);
  EXPECT_EQ(run.recording.end.kind, CommandEnd::Exited);
  EXPECT_GE(run.recording.sample_count, 2);
  EXPECT_LT(run.recording.sample_count, 1000);
  EXPECT_TRUE(reaped_or_ended_now(run.recording.pid));
}

}  // namespace

// The largest single process's peak RSS is the kernel's high-water mark, what time(1) prints for
// the same command, also where the peak (awk holding a line of 30 MB, the same on any number of
// processors) fell between samples; and rows never read 0 for a command that was already a
// zombie at its first sample.
TEST(UntilExit, TheLargestProcessPeakIsTheOneTimeReports) {
  if (access("/usr/bin/time", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/time (the time package)";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "under AddressSanitizer this process's own memory is larger than the command's "
                  "peak, so the kernel's figure cannot be told from the fork's copy of it";
#endif
  const std::string command =
      "head -c 30000000 /dev/zero | tr '\\0' a | awk '{ n += length($0) } END { print n }' "
      ">/dev/null";
  const ProgramRun timed =
      run_program("/usr/bin/time", {"-f", "%M", "/bin/sh", "-c", command});
  ASSERT_EQ(timed.exit_code, 0) << timed.err;
  const long time_kb = std::atol(timed.err.c_str());
  ASSERT_GT(time_kb, 30000) << timed.err;
  const CommandRun run = record({"--until-exit", "--quiet", "--cmd", command, "--interval", "1"});
  ASSERT_EQ(run.result.exit_code, 0);
  // Runs differ by a few pages of the libraries.
  EXPECT_NEAR(static_cast<double>(recording_largest_rss_kb(run.recording)),
              static_cast<double>(time_kb), 0.05 * static_cast<double>(time_kb));

  // A command over before its first read takes the kernel's figure for its rows, never a 0 that
  // no read gave. Run as the program itself: this test process is too large for the kernel's
  // figure of a small command to be told from the fork's copy of it.
  for (const char* quick : {"true", "exit 3"}) {
    SCOPED_TRACE(quick);
    const ProgramRun done = run_program(SPARKREC_BINARY, {"--quiet", "--cmd", quick});
    ASSERT_EQ(done.exit_code, 0) << done.err;
    EXPECT_EQ(done.out.find("rss 0.0 MB"), std::string::npos) << done.out;
    EXPECT_EQ(done.out.find("max 0.0 MB"), std::string::npos) << done.out;
  }
}

// The shell's ru_maxrss also counts the copy of this program that its fork made before the
// exec: a program grown large (a long recording, a big window) must not give a small command
// its own size as the largest process's peak.
TEST(UntilExit, TheLargestProcessPeakIsNotTheRecordersOwnSize) {
  const std::vector<char> ballast(96u << 20, 1);  // every page touched
  const CommandRun run = record({"--until-exit", "--quiet", "--cmd", "true"});
  ASSERT_EQ(run.result.exit_code, 0);
  EXPECT_LT(recording_largest_rss_kb(run.recording), 32 * 1024);
  EXPECT_EQ(ballast[4096], 1);
}

// To the command's end the header gives the span really recorded, as the summary does, not
// samples x interval; without --until-exit it keeps the nominal figure.
TEST(UntilExit, TheHeaderAndTheSummaryAgreeOnTheSpan) {
  const CommandRun to_end = record({"--until-exit", "--cmd", "sleep 0.3", "--interval", "0.5"});
  ASSERT_EQ(to_end.result.exit_code, 0);
  const std::string& text = to_end.result.text;
  const size_t over = text.find(" samples over ~");
  ASSERT_NE(over, std::string::npos) << text;
  const double header_s = std::atof(text.c_str() + over + 15);
  EXPECT_NEAR(header_s, to_end.recording.last_sample_s, 0.051) << text;
  EXPECT_NEAR(header_s, 0.3, 0.25) << text;
  ASSERT_FALSE(to_end.result.lines.empty());
  const std::string& summary = to_end.result.lines.back();
  const size_t after = summary.find(" after ");
  ASSERT_NE(after, std::string::npos) << summary;
  EXPECT_NEAR(std::atof(summary.c_str() + after + 7), header_s, 0.051) << summary;

  const CommandRun nominal = record({"--cmd", "sleep 0.3", "--interval", "0.5"});
  EXPECT_NE(nominal.result.text.find(", 2 samples over ~1.0s\n"), std::string::npos)
      << nominal.result.text;
}
