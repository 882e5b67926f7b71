/*
 * Runs the recorder inside the test process through run_recorder and checks the three parts of its
 * result: lines, text and exit_code. The argument tests pair refused options with a command that
 * would create a marker file, so a missing file shows that nothing was started. The recording
 * tests sample this process, which is sure to exist, or a shell command, whose pid they take from
 * the output to see that it is gone afterwards. The last tests call the layers below directly:
 * starting and stopping a command tree, choosing the next sample slot and shortening a poll. Time
 * limits lie far below the 100 s that the long commands sleep, so waiting for such a command fails
 * the test.
 */
#include "run/run_recorder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "recorder/command_tree.h"
#include "recorder/sample_clock.h"
#include "recorder/shell_command.h"
#include "run/recorder_usage.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"
#include "tests/support/text_lines.h"

// Gives the argument tests their expected text from the same function they expect the recorder to
// use. The exact wording is pinned once, in the usage test, so a new option needs only that one
// edit.
static std::string usage_text() {
  std::string text;
  append_recorder_usage(text);
  return text;
}

// Measured on the steady clock, so setting the system time during a test can neither break nor
// satisfy a time limit.
static double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The whole text is compared byte for byte, so a changed default, a new option or a shifted column
// has to be repeated here.
TEST(RecorderUsage, IsTwelveLinesAligned) {
  EXPECT_EQ(usage_text(),
            "sparkrec - record one process's CPU/mem over time and plot it\n"
            "Usage: sparkrec --pid PID [--interval SEC] [--samples N]\n"
            "       sparkrec --cmd \"COMMAND\" [--interval SEC] [--until-exit]\n"
            "  --interval SEC  sample period (default 0.5)\n"
            "  --samples N     max samples (default 20)\n"
            "  --until-exit    sample until the process or command ends (--samples: at most)\n"
            "  --save FILE     save the samples as .csv, .json, .svg or .prom (Prometheus)\n"
            "  --push URL      PUT the figures to a Prometheus Pushgateway at the end; with\n"
            "                  --until-exit the live ones too, every --push-every SEC (15);\n"
            "                  --push-timeout SEC bounds each push (default 5)\n"
            "  --by-process    a table of CPU and memory per command name after the report\n"
            "  --selftest      sample this process for 3 samples and plot, exit 0\n"
            "  --help          show this help\n");
}

// Each case yields exactly one line. Exit code 2 stands for arguments that are refused, 1 for a
// run that was accepted but took no sample. An option that lacks its value is reported like an
// unknown one, and of two bad options the first is named: "--bogus --cmd" complains about --bogus.
TEST(RecorderArguments, ErrorsStopTheRunBeforeAnythingStarts) {
  const std::string need_pid = "sparkrec: need --pid PID or --cmd COMMAND";
  const std::string own = std::to_string(getpid());
  struct Case {
    std::vector<std::string> args;
    std::string line;
    // Whether the usage text comes with the line. In these cases only the request for a process
    // brings it; with the other errors the text stays empty.
    bool usage;
    int exit_code;
  } cases[] = {
      {{}, need_pid, true, 2},
      {{"--pid", "0"}, need_pid, true, 2},
      {{"--pid", "abc"}, "sparkrec: invalid value for --pid: abc", false, 2},
      {{"--samples", "3"}, need_pid, true, 2},
      {{"--bogus"}, "sparkrec: unknown option --bogus", false, 2},
      {{"--pid", "1", "--samples"}, "sparkrec: unknown option --samples", false, 2},
      {{"--cmd"}, "sparkrec: unknown option --cmd", false, 2},
      {{"--pid=5"}, "sparkrec: unknown option --pid=5", false, 2},
      {{"--pid", own, "--by-process=yes"}, "sparkrec: unknown option --by-process=yes", false, 2},
      {{"--PID", "5"}, "sparkrec: unknown option --PID", false, 2},
      {{"--pid", own, "--bogus", "--cmd"}, "sparkrec: unknown option --bogus", false, 2},
      {{"--pid", "1", "--samples", "2000000000"},
       "sparkrec: --samples 2000000000 is too large (at most 1000000)",
       false,
       2},
      {{"--cmd", "exec sleep 100", "--samples", "1000001"},
       "sparkrec: --samples 1000001 is too large (at most 1000000)",
       false,
       2},
      {{"--pid", own, "--samples", "0"},
       "sparkrec: no samples (process " + own + " gone?)",
       false,
       1},
      {{"--pid", own, "--samples", "-4"},
       "sparkrec: no samples (process " + own + " gone?)",
       false,
       1},
      // The largest count is allowed; sampling stops at the first failed read.
      {{"--pid", "2147483647", "--samples", "1000000"},
       "sparkrec: no samples (process 2147483647 gone?)",
       false,
       1},
      // A pid beyond int must not wrap around to pid 1.
      {{"--pid", "4294967297", "--samples", "1"},
       "sparkrec: invalid value for --pid: 4294967297",
       false,
       2},
  };
  for (const Case& c : cases) {
    // Only the first argument goes into the label, so many cases share "--pid ..."; the expected
    // line in the failure message tells them apart.
    std::string name = c.args.empty() ? "(none)" : c.args[0] + " ...";
    RunResult result = run_recorder(c.args);
    // Comparing the whole vector also catches a second, unexpected line.
    EXPECT_EQ(result.lines, std::vector<std::string>{c.line}) << name;
    EXPECT_EQ(result.text, c.usage ? usage_text() : "") << name;
    EXPECT_EQ(result.exit_code, c.exit_code) << name;
  }
}

// --pid and --samples take a whole decimal number that fits an int, blanks around it aside; any
// other value is refused before anything starts, quoted as far as its first 40 bytes. A whole
// number goes on as before: 0 and negative values keep their own answers.
TEST(RecorderArguments, NumbersAreReadWhole) {
  // Besides malformed numbers, the cases sit on the edges of a 32-bit int: 2147483647 is accepted
  // as a pid and merely finds no process, while 2147483648 and -2147483649 are refused.
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  // The touch command in the cases would create this file, so its absence at the end proves that
  // the command never ran.
  const std::string marker = dir.file("started");
  const std::string own = std::to_string(getpid());
  // 51 bytes, so that the quoted value must be cut: the expected line keeps the 7 and 39 of the
  // x's, then adds three dots.
  const std::string long_value = "7" + std::string(50, 'x');
  struct Case {
    std::vector<std::string> args;
    std::string line;  // empty: the run records, exit 0
    int exit_code;
  } cases[] = {
      {{"--pid", own, "--samples", "5abc"}, "sparkrec: invalid value for --samples: 5abc", 2},
      {{"--pid", own, "--samples", "1e3"}, "sparkrec: invalid value for --samples: 1e3", 2},
      {{"--pid", own, "--samples", "1.5"}, "sparkrec: invalid value for --samples: 1.5", 2},
      {{"--pid", own, "--samples", "0x10"}, "sparkrec: invalid value for --samples: 0x10", 2},
      {{"--pid", own, "--samples", ""}, "sparkrec: invalid value for --samples: ", 2},
      {{"--pid", own, "--samples", " "}, "sparkrec: invalid value for --samples:  ", 2},
      {{"--pid", own, "--samples", "abc"}, "sparkrec: invalid value for --samples: abc", 2},
      {{"--pid", own, "--samples", "+-1"}, "sparkrec: invalid value for --samples: +-1", 2},
      {{"--pid", own, "--samples", "1 2"}, "sparkrec: invalid value for --samples: 1 2", 2},
      {{"--pid", own, "--samples", "2147483648"},
       "sparkrec: invalid value for --samples: 2147483648",
       2},
      {{"--pid", "12abc", "--samples", "1"}, "sparkrec: invalid value for --pid: 12abc", 2},
      {{"--pid", "1.5", "--samples", "1"}, "sparkrec: invalid value for --pid: 1.5", 2},
      {{"--pid", "99999999999"}, "sparkrec: invalid value for --pid: 99999999999", 2},
      {{"--pid", "-2147483649"}, "sparkrec: invalid value for --pid: -2147483649", 2},
      {{"--pid", ""}, "sparkrec: invalid value for --pid: ", 2},
      {{"--pid", long_value},
       "sparkrec: invalid value for --pid: " + long_value.substr(0, 40) + "...",
       2},
      // Refused before the command would start, and before a later unknown option.
      {{"--cmd", "touch " + marker, "--samples", "2x"},
       "sparkrec: invalid value for --samples: 2x",
       2},
      {{"--pid", "x", "--bogus"}, "sparkrec: invalid value for --pid: x", 2},
      // Whole numbers, as before.
      {{"--pid", " " + own + " ", "--samples", "\t1\n", "--interval", "0.01"}, "", 0},
      {{"--pid", "+" + own, "--samples", "+1", "--interval", "0.01"}, "", 0},
      {{"--pid", own, "--samples", "-0"}, "sparkrec: no samples (process " + own + " gone?)", 1},
      {{"--pid", "-0"}, "sparkrec: need --pid PID or --cmd COMMAND", 2},
      {{"--pid", "-5", "--samples", "1"}, "sparkrec: no samples (process -5 gone?)", 1},
      {{"--pid", "2147483647", "--samples", "1"},
       "sparkrec: no samples (process 2147483647 gone?)",
       1},
  };
  for (const Case& c : cases) {
    std::string name;
    // Brackets make empty and blank values visible in a failure message: an empty count shows as
    // "[--samples] []", a blank one as "[--samples] [ ]".
    for (const std::string& arg : c.args) name += "[" + arg + "] ";
    RunResult result = run_recorder(c.args);
    if (c.line.empty()) {
      // The streamed operands are evaluated only when the expectation fails, so front() is reached
      // only when there is a line to show.
      EXPECT_TRUE(result.lines.empty()) << name << result.lines.front();
      // Shows that the padded or signed values were understood, not just tolerated: "\t1\n" and
      // "+1" both have to give one sample, and " PID " and "+PID" this very process.
      EXPECT_NE(result.text.find("process " + own + ", 1 samples over"), std::string::npos)
          << name << result.text;
    } else {
      EXPECT_EQ(result.lines, std::vector<std::string>{c.line}) << name;
    }
    EXPECT_EQ(result.exit_code, c.exit_code) << name;
  }
  // One check after the loop is enough, as a single case names the marker and nothing removes the
  // file in between.
  EXPECT_NE(access(marker.c_str(), F_OK), 0) << "the command was started";
}

// The bound on --samples never hides an earlier error: a run without a process still asks for
// one, and a bad option is still named; only a run that would start sampling is refused, and
// then before a command is started.
TEST(RecorderArguments, SampleBoundComesAfterTheOtherChecks) {
  // The order under test is: bad options and values, then the missing process, then the bound. The
  // bound therefore can't be applied while the arguments are being read: in "--samples 2000000
  // --pid abc" the count comes first, yet the later pid is what gets reported.
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string marker = dir.file("started");
  const std::string need_pid = "sparkrec: need --pid PID or --cmd COMMAND";
  const std::string too_large = "sparkrec: --samples 2000000 is too large (at most 1000000)";
  const std::string own = std::to_string(getpid());
  struct Case {
    std::vector<std::string> args;
    std::string line;
    bool usage;
  } cases[] = {
      {{"--samples", "2000000"}, need_pid, true},
      {{"--pid", "0", "--samples", "2000000"}, need_pid, true},
      {{"--samples", "2000000", "--pid", "abc"}, "sparkrec: invalid value for --pid: abc", false},
      {{"--samples", "2000000", "--bogus"}, "sparkrec: unknown option --bogus", false},
      {{"--samples", "2000000", "--pid"}, "sparkrec: unknown option --pid", false},
      {{"--pid", own, "--samples", "2000000"}, too_large, false},
      {{"--cmd", "touch " + marker, "--samples", "2000000"}, too_large, false},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& arg : c.args) name += arg + " ";
    RunResult result = run_recorder(c.args);
    EXPECT_EQ(result.lines, std::vector<std::string>{c.line}) << name;
    EXPECT_EQ(result.text, c.usage ? usage_text() : "") << name;
    // All of these are argument errors, so they share one exit code and the cases carry none.
    EXPECT_EQ(result.exit_code, 2) << name;
  }
  // Checked before the selftest below, so it speaks for the refused --cmd case alone.
  EXPECT_NE(access(marker.c_str(), F_OK), 0) << "the command was started";
  // The selftest takes its own three samples, whatever was asked for.
  RunResult selftest = run_recorder({"--selftest", "--samples", "2000000"});
  EXPECT_EQ(selftest.exit_code, 0);
  EXPECT_TRUE(selftest.text.ends_with("selftest: ok (3 samples plotted)\n")) << selftest.text;
}

// The option is 10000 bytes long and the words before it take 25, which makes a line of 10025
// bytes. The limit holds for the whole line, not for the option: 8191 bytes leave room for the
// first 8166 of the option.
TEST(RecorderArguments, LongUnknownOptionIsCutTo8191Bytes) {
  std::string option = "--" + std::string(9998, 'x');
  RunResult result = run_recorder({option});
  ASSERT_EQ(result.lines.size(), 1u);
  EXPECT_EQ(result.lines[0].size(), 8191u);
  EXPECT_EQ(result.lines[0], ("sparkrec: unknown option " + option).substr(0, 8191));
  EXPECT_EQ(result.exit_code, 2);
}

// Every other setting is chosen to show if it leaks through: pid 1 instead of this process, a
// command that leaves a marker, nine samples instead of three, and an interval of 5 s that would
// not fit a header of about 0.3 s.
TEST(RecorderRun, SelftestWinsOverPidCommandAndSettings) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  std::string marker = dir.file("started");
  RunResult result = run_recorder({"--pid", "1", "--cmd", "touch " + marker, "--samples", "9",
                                   "--interval", "5", "--selftest"});
  EXPECT_TRUE(result.lines.empty());
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(count_lines_starting(result.text, "sample "), 3);
  EXPECT_EQ(count_lines_starting(result.text, "sample 1: cpu 0.0% rss "), 1);
  // The pid in the header is this process's own, which shows that --pid 1 was ignored.
  std::string header = "process " + std::to_string(getpid()) + ", 3 samples over ~0.3s\n";
  EXPECT_NE(result.text.find(header), std::string::npos) << result.text;
  EXPECT_TRUE(result.text.ends_with("selftest: ok (3 samples plotted)\n")) << result.text;
  EXPECT_NE(access(marker.c_str(), F_OK), 0) << "the command was started";
}

// Passes once sampling fills the recording's names.
TEST(RecorderRun, ByProcessPutsTheTableOfNamesAfterTheReport) {
  // The kernel ends comm with a newline, which is no part of the name. The name goes into a
  // regular expression below, so each character other than a letter, digit or underscore gets a
  // backslash there: "a.b" becomes "a\.b" and matches only itself.
  std::string comm = read_whole_file("/proc/self/comm");
  if (comm.ends_with('\n')) comm.pop_back();
  const std::string own = std::to_string(getpid());
  // The same run without the option gives no lines at all, so the lines of the second run can come
  // only from --by-process.
  RunResult plain = run_recorder({"--pid", own, "--samples", "3", "--interval", "0.05"});
  EXPECT_TRUE(plain.lines.empty());
  RunResult result =
      run_recorder({"--pid", own, "--samples", "3", "--interval", "0.05", "--by-process"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(count_lines_starting(result.text, "sample "), 3) << "the report is as without it";
  // A heading and one row, as a single process is sampled. An assertion rather than an
  // expectation, because both elements are indexed next.
  ASSERT_EQ(result.lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(result.lines[0],
                               std::regex("name +processes +CPU s +share +peak RSS +largest RSS")))
      << result.lines[0];
  // The one process, all of the CPU it used (if the clock saw any).
  EXPECT_TRUE(std::regex_match(
      result.lines[1], std::regex(std::regex_replace(comm, std::regex("[^A-Za-z0-9_]"), "\\$&") +
                                  " +1 +[0-9]+\\.[0-9]{3} +(100|0)\\.0% +[0-9]+\\.[0-9] MB +"
                                  "[0-9]+\\.[0-9] MB")))
      << result.lines[1];
}

// The command lasts 0.3 s while 100 samples at 0.1 s would take about 10 s. Fewer than 100 samples
// therefore means that the end of the command ended the run; the exact number depends on the
// machine's load and is left open.
TEST(RecorderRun, CommandThatEndsEarlyGivesAShortReport) {
  auto start = std::chrono::steady_clock::now();
  RunResult result = run_recorder({"--cmd", "sleep 0.3", "--interval", "0.1", "--samples", "100"});
  EXPECT_LT(seconds_since(start), 10.0);
  EXPECT_EQ(result.exit_code, 0);
  ASSERT_EQ(result.lines.size(), 1u);
  EXPECT_TRUE(matches(result.lines[0], R"(sparkrec: sleep 0\.3: exited 0 after [0-9.]+ s, .*)"))
      << result.lines[0];
  // The sample lines are counted and then looked for in the header, so the report must agree with
  // itself whatever the number is.
  int samples = count_lines_starting(result.text, "sample ");
  EXPECT_GE(samples, 1);
  EXPECT_LT(samples, 100);
  EXPECT_NE(result.text.find(", " + std::to_string(samples) + " samples over ~"),
            std::string::npos);
  int pid = report_pid(result.text);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(reaped_or_ended_now(pid));
}

// The opposite case: the samples run out first and the command has to be stopped. The exec makes
// sleep take the shell's place, so the pid in the report is that of the sleep itself. Stopping the
// command is not a failure, hence exit code 0.
TEST(RecorderRun, LongCommandIsEndedAfterTheLastSample) {
  auto start = std::chrono::steady_clock::now();
  RunResult result =
      run_recorder({"--cmd", "exec sleep 100", "--interval", "0.2", "--samples", "2"});
  EXPECT_LT(seconds_since(start), 10.0);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(count_lines_starting(result.text, "sample "), 2);
  int pid = report_pid(result.text);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(reaped_or_ended_now(pid));
}

// A signal ignored by the shell stays ignored across exec, so sleep does not react to TERM either
// and something stronger has to end it. The limit is wider than in the test above to leave room
// for the grace period.
TEST(RecorderRun, CommandIgnoringTermDoesNotHangTheRun) {
  auto start = std::chrono::steady_clock::now();
  RunResult result = run_recorder(
      {"--cmd", "trap '' TERM; exec sleep 100", "--interval", "0.3", "--samples", "2"});
  EXPECT_LT(seconds_since(start), 20.0);
  EXPECT_EQ(result.exit_code, 0);
  int pid = report_pid(result.text);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(reaped_or_ended_now(pid));
}

// The command is started even though no sample is wanted, and must still be cleaned up. With no
// report to read, its pid has to come from the error line.
TEST(RecorderRun, ZeroSamplesStartsAndEndsTheCommand) {
  auto start = std::chrono::steady_clock::now();
  RunResult result = run_recorder({"--cmd", "exec sleep 100", "--samples", "0"});
  EXPECT_LT(seconds_since(start), 10.0);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(result.text.empty());
  ASSERT_EQ(result.lines.size(), 1u);
  int pid = 0;
  // sscanf returns 1 as soon as the number is converted, so this checks the words before the pid
  // but not those after it.
  ASSERT_EQ(std::sscanf(result.lines[0].c_str(), "sparkrec: no samples (process %d gone?)", &pid),
            1)
      << result.lines[0];
  ASSERT_GT(pid, 0);
  // The pid must belong to the started command; naming the test process would make the check below
  // meaningless.
  EXPECT_NE(pid, getpid());
  EXPECT_TRUE(reaped_or_ended_now(pid));
}

// A caller's hook that stops the run, after a sample or while it waits for the next one, ends it
// with the finished report of the samples taken so far, and the command's tree is gone.
TEST(RecorderRun, HooksThatStopTheRunGiveTheReportOfTheSamplesTaken) {
  // One pipe serves both cases. Only the second writes to it, and its hook reads the byte back, so
  // the descriptor is not left readable.
  int wake[2];
  ASSERT_EQ(pipe(wake), 0);
  struct Case {
    const char* name;
    bool stop_after_sample;  // else the wait's descriptor becomes readable and that stops it
  } cases[] = {{"after a sample", true}, {"while waiting", false}};
  for (const Case& c : cases) {
    RecordingHooks hooks;
    // Returning true goes on and false stops. The first two samples pass; at the third the hook
    // either stops the run itself or writes a byte, so that the wait for the fourth sample is what
    // gets interrupted.
    hooks.after_sample = [&](const Recording& recording, const std::string&) {
      if (recording.point_count < 3) return true;
      if (c.stop_after_sample) return false;
      EXPECT_EQ(write(wake[1], "x", 1), 1);
      return true;
    };
    hooks.wake_fd = wake[0];
    // Takes the byte out before stopping the run, since an unread byte would keep the descriptor
    // readable.
    hooks.on_readable = [&] {
      char byte;
      EXPECT_EQ(read(wake[0], &byte, 1), 1);
      return false;
    };
    auto start = std::chrono::steady_clock::now();
    RunResult result =
        run_recorder({"--cmd", "exec sleep 100", "--interval", "0.05", "--samples", "50"}, hooks);
    // Guards against waiting for the 100 s sleep. Fifty samples at 0.05 s last only about 2.5 s,
    // so a hook that was ignored shows up in the sample count below, not here.
    EXPECT_LT(seconds_since(start), 10.0) << c.name;
    EXPECT_EQ(result.exit_code, 0) << c.name;
    ASSERT_EQ(result.lines.size(), 1u) << c.name;
    EXPECT_TRUE(matches(result.lines[0], R"(sparkrec: exec sleep 100: still running after 3 )"
                                         R"(samples \([0-9.]+ s\), stopped)"))
        << result.lines[0];
    EXPECT_EQ(count_lines_starting(result.text, "sample "), 3) << c.name;
    EXPECT_NE(result.text.find(", 3 samples over ~"), std::string::npos) << result.text;
    EXPECT_EQ(count_lines_starting(result.text, "cpu%: "), 1) << result.text;
    EXPECT_EQ(count_lines_starting(result.text, "rss : "), 1) << result.text;
    const int pid = report_pid(result.text);
    ASSERT_GT(pid, 0) << c.name;
    EXPECT_TRUE(reaped_or_ended_now(pid)) << c.name;
  }
  // The test made the pipe and closes it itself, after the last run that was given its read end.
  close(wake[0]);
  close(wake[1]);
}

// The count includes the descriptor that the directory iteration itself holds. That one is there
// in every call, so two counts can be compared, but a single one is not the exact number.
static int open_descriptors() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// The sampled process's /proc files are kept open for the run only, whatever ended it.
TEST(RecorderRun, LeavesNoDescriptorOpen) {
  // Four ways for a run to end: the count is reached on a process that lives on, a command is
  // stopped after its last sample, a command ends by itself, and the very first read fails.
  const std::string own = std::to_string(getpid());
  const std::vector<std::vector<std::string>> runs = {
      {"--pid", own, "--samples", "2", "--interval", "0.01"},
      {"--cmd", "exec sleep 100", "--samples", "2", "--interval", "0.01"},
      {"--cmd", "exit 0", "--samples", "50", "--interval", "0.05"},
      {"--pid", "2147483647", "--samples", "2"},
  };
  for (const std::vector<std::string>& args : runs) {
    // Taken anew before each run, so a leak is charged to the run that caused it and not to the
    // ones after it.
    const int before = open_descriptors();
    RunResult result = run_recorder(args);
    EXPECT_EQ(open_descriptors(), before) << args[1];
    // Applies only to runs that report a started command: this process is still alive, and the run
    // without samples has no report to take a pid from.
    if (int pid = report_pid(result.text); pid > 0 && pid != getpid()) {
      EXPECT_TRUE(reaped_or_ended_now(pid));
    }
  }
}

// Looks every 10 ms until the name matches and gives false once the time is up. The newline is
// added because the kernel ends comm with one.
static bool wait_for_comm(pid_t pid, const std::string& comm, double timeout_seconds) {
  auto start = std::chrono::steady_clock::now();
  std::string path = "/proc/" + std::to_string(pid) + "/comm";
  while (seconds_since(start) < timeout_seconds) {
    if (read_whole_file(path) == comm + "\n") return true;
    usleep(10 * 1000);
  }
  return false;
}

TEST(ShellCommand, IgnoredTermIsFollowedByKillAfterTheGracePeriod) {
  // The tree is begun before the command is started, and stopped before the command is closed; the
  // failure path below keeps the same order.
  begin_command_tree();
  ShellCommand shell;
  ASSERT_TRUE(start_shell_command("trap '' TERM; exec sleep 100", shell));
  // The name changes only after the trap is set and sleep has taken over the shell.
  if (!wait_for_comm(shell.pid, "sleep", 30)) {
    // FAIL returns from the test at once, so the command is stopped and closed first; otherwise a
    // sleep of 100 s could be left running.
    stop_command_tree(0);
    close_shell_command(shell);
    FAIL() << "the command did not start";
  }
  // The clock starts only now, so the time the shell needed to start doesn't count towards the
  // grace period.
  auto start = std::chrono::steady_clock::now();
  stop_command_tree(shell_command_grace_seconds);
  double took = seconds_since(start);
  close_shell_command(shell);
  // The command ignores TERM, so stopping it must use up the whole grace period; a shorter time
  // would mean that KILL came too early. The 0.05 s allows for rounding in the waits.
  EXPECT_GE(took, shell_command_grace_seconds - 0.05);
  EXPECT_LT(took, 20.0);
  EXPECT_TRUE(reaped_or_ended_now(shell.pid));
}

// The expected numbers fit a grid on which slot n is due at (n - 1) * interval. After 10.05 s at
// 0.1 s the answer is slot 101, due at 10.0 s. After 0.9 s at 0.5 s, slot 2 is 0.4 s late and slot
// 3 only 0.1 s away, so slot 3 is taken. In every case the result is beyond the last slot, so a
// sample is never repeated.
TEST(SampleSlot, FollowsTheGridAndSkipsWhatAStallMissed) {
  struct Case {
    double elapsed;
    // Zero and extreme values are included because elapsed / interval is then no usable slot
    // number: 0 / 0 is not a number, and 1e30 / 1e-9 is 1e39, which no long can hold.
    double interval;
    long last;
    long next;
  } cases[] = {
      {0.0004, 0.5, 1, 2},                     // on time: the next slot
      {0.7, 0.5, 1, 2},                        // a little late: still the next one, no skip
      {0.9, 0.5, 1, 3},                        // the next one only moments away: the one after it
      {1.2, 0.5, 1, 3},                        // a stall past slot 2: carry on from slot 3
      {10.05, 0.1, 5, 101}, {0.0, 0.0, 7, 8},  // no interval: one after the other
      {5.0, 1e300, 1, 2},                      // an interval beyond any clock
      {1e30, 1e-9, 1, 2},                      // a slot number beyond long: just the next
  };
  for (const Case& c : cases)
    EXPECT_EQ(next_sample_slot(c.elapsed, c.interval, c.last), c.next)
        << c.elapsed << " " << c.interval;
}

// A poll to a deadline is cut short by the slack the kernel will add to it, so that it ends at
// the deadline at the latest: 0.1 % of the time-out, at least the timer slack, at most 100 ms.
TEST(SampleSlot, ThePollStopsShortOfTheDeadlineByItsSlack) {
  // The expected cuts equal the time left divided by (divisor + 1), rounded up, then kept between
  // the timer slack and 100 ms. For a second that is 1,000,000,000 / 1001, rounded up to 999,001.
  // The + 1 is there because the kernel's share is taken of the shortened time-out, not of the
  // time left: 201 ms at a divisor of 200 gives 200 ms plus 1 ms of slack, exactly the deadline.
  const TimerSlack normal;  // 50 us, a thousandth
  TimerSlack niced = normal;
  niced.divisor = 200;
  TimerSlack realtime = normal;
  realtime.realtime = true;
  struct Case {
    const char* name;
    int64_t left_ns;
    // A reference to one of the three locals above, which outlive the table.
    const TimerSlack& slack;
    // Mostly written as the time left minus the cut, so that the cut itself can be read off.
    int64_t timeout_ns;
  } cases[] = {
      {"a second: a thousandth of it", 1'000'000'000, normal, 1'000'000'000 - 999'001},
      {"a tenth", 100'000'000, normal, 100'000'000 - 99'901},
      {"ten ms: the timer slack", 10'000'000, normal, 10'000'000 - 50'000},
      {"within the slack: all of it", 40'000, normal, 40'000},
      {"an hour: at most 100 ms", 3'600'000'000'000, normal, 3'600'000'000'000 - 100'000'000},
      {"niced down: a two-hundredth", 201'000'000, niced, 200'000'000},
      {"real time: no slack", 1'000'000'000, realtime, 1'000'000'000},
  };
  for (const Case& c : cases) {
    const int64_t timeout = poll_timeout_ns(c.left_ns, c.slack);
    EXPECT_EQ(timeout, c.timeout_ns) << c.name;
    // The latest the kernel may end it is within the deadline.
    const int64_t share = c.slack.realtime ? 0 : timeout / c.slack.divisor;
    const int64_t latest =
        timeout + (c.slack.realtime
                       ? 0
                       : std::max(std::min<int64_t>(share, 100'000'000), c.slack.timer_slack_ns));
    // Leaves out the cases where nothing was cut. With 40 us left and a slack of 50 us the poll
    // may end after 90 us, so the deadline can't be kept there, and the whole time left is used
    // instead.
    if (timeout < c.left_ns) {
      EXPECT_LE(latest, c.left_ns) << c.name;
    }
  }
}
