// The built program, run as a user would run it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "recorder/example_recording.h"
#include "recorder/recorder.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"

// Runs the binary that SPARKREC_BINARY names and hands back its output, errors and exit code.
// Options default to none, so a test passes them only when it has to change the child's
// surroundings.
static ProgramRun sparkrec(const std::vector<std::string>& args,
                           const ProgramOptions& options = {}) {
  return run_program(SPARKREC_BINARY, args, options);
}

// A sleeping process the test owns, ended when the test ends.
struct Sleeper {
  // Members are initialised in the order they are declared, so pid has to stay ahead of asleep,
  // which reads it. A failed start skips the wait and leaves asleep false, which the tests assert
  // before they use the pid.
  pid_t pid = start_process({"/bin/sleep", "60"});
  bool asleep = pid > 0 && wait_until_sleeping(pid, 30);
  // A failed ASSERT returns from the test early; the destructor still ends the process then.
  ~Sleeper() { end_process(pid); }
  std::string id() const { return std::to_string(pid); }
};

// Collects the cpu figure of each sample line: "sample 2: cpu 98.5% ..." gives 98.5. The closing
// "3 samples over" is not matched, because an s and not a space follows "sample" there.
static std::vector<double> cpu_figures(const std::string& text) {
  std::vector<double> figures;
  for (size_t at = 0; (at = text.find("sample ", at)) != std::string::npos; ++at) {
    int index = 0;
    double cpu = 0;
    if (std::sscanf(text.c_str() + at, "sample %d: cpu %lf%%", &index, &cpu) == 2)
      figures.push_back(cpu);
  }
  return figures;
}

// The text with every number and every sparkline glyph replaced, to compare two runs' form.
static std::string shape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // A number is a digit and all digits and dots after it, so "9.8" and "120.3" both become one #
    // and runs with figures of different lengths still compare equal.
    if (c >= '0' && c <= '9') {
      if (out.empty() || out.back() != '#') out += '#';
      while (i + 1 < text.size() &&
             (std::isdigit(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '.'))
        ++i;
    } else if (c == 0xE2 && i + 2 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0x96) {
      // The block glyphs are three bytes in UTF-8, beginning E2 96. The two extra bytes are
      // skipped, so "▁▅█" becomes "ggg".
      out += 'g';
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

TEST(Program, LogicMockPrintsTheExampleRecording) {
  ProgramRun run = sparkrec({"--logic", "mock", "ignored"});
  EXPECT_EQ(run.out, make_example_recording().text);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
}

TEST(Program, LogicWithoutAKnownCommandIsAUsageError) {
  // No command, an unknown one and a known one in capitals: command names are matched with their
  // case.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--logic"}, {"--logic", "bogus"}, {"--logic", "MOCK"}}) {
    ProgramRun run = sparkrec(args);
    EXPECT_EQ(run.out, "") << args.back();
    EXPECT_EQ(run.err, "sparkrec: unknown logic command\n") << args.back();
    EXPECT_EQ(run.exit_code, 2) << args.back();
  }
}

TEST(Program, LogicSelftestSamplesItself) {
  ProgramRun run = sparkrec({"--logic", "selftest"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find(", 3 samples over ~0.3s\n"), std::string::npos) << run.out;
  EXPECT_TRUE(run.out.ends_with("selftest: ok (3 samples plotted)\n")) << run.out;
}

TEST(Program, LogicRunMatchesTheConsoleRun) {
  Sleeper sleeper;
  ASSERT_TRUE(sleeper.asleep);
  std::vector<std::string> args = {"--pid", sleeper.id(), "--samples", "3", "--interval", "0.1"};
  ProgramRun console = sparkrec(args);
  // Only the two leading arguments differ, and both runs watch the same sleeper. Their figures may
  // still differ, so the forms are compared and not the texts.
  args.insert(args.begin(), {"--logic", "run"});
  ProgramRun scripted = sparkrec(args);
  EXPECT_EQ(console.exit_code, 0);
  EXPECT_EQ(scripted.exit_code, 0);
  EXPECT_EQ(shape(scripted.out), shape(console.out));
  EXPECT_EQ(shape(console.out),
            "sample #: cpu #% rss # MB\nsample #: cpu #% rss # MB\nsample #: cpu #% rss # MB\n"
            "process #, # samples over ~#s\ncpu%: ggg  max # %\nrss : ggg  max # MB\n");
  // shape() turned the pid, the count and the time into #, so these are checked in the plain text.
  EXPECT_NE(console.out.find("process " + sleeper.id() + ", 3 samples over ~0.3s\n"),
            std::string::npos);
  EXPECT_EQ(scripted.err, console.err);
}

TEST(Program, BusyCommandReadsAboutOneHundredPercent) {
  ProgramRun run =
      sparkrec({"--cmd", "while :; do :; done", "--interval", "0.2", "--samples", "6"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::vector<double> cpu = cpu_figures(run.out);
  ASSERT_EQ(cpu.size(), 6u) << run.out;
  EXPECT_EQ(cpu[0], 0.0);
  std::vector<double> later(cpu.begin() + 1, cpu.end());
  // Without the first figure five remain, and index 5 / 2 = 2 is their median. Two figures may be
  // far off on either side without failing the test.
  std::sort(later.begin(), later.end());
  // One processor busy; the machine is shared, so only the median is held to it.
  EXPECT_GT(later[later.size() / 2], 50.0) << run.out;
  EXPECT_LT(later[later.size() / 2], 150.0) << run.out;
}

TEST(Program, RssIsTheProcessVmRSS) {
  Sleeper sleeper;
  ASSERT_TRUE(sleeper.asleep);
  // RSS is read on both sides of the run. Only if the two readings agree is there one value to
  // expect from the sample between them.
  long before = status_rss_kb(sleeper.pid);
  ProgramRun run = sparkrec({"--pid", sleeper.id(), "--samples", "1"});
  long after = status_rss_kb(sleeper.pid);
  ASSERT_GT(before, 0);
  ASSERT_EQ(before, after) << "the process changed size while sampled";
  char expected[64];
  std::snprintf(expected, sizeof expected, "sample 1: cpu 0.0%% rss %.1f MB\n", before / 1024.0);
  EXPECT_TRUE(run.out.starts_with(expected)) << run.out;
  EXPECT_EQ(run.exit_code, 0);
}

TEST(Program, MissingProcessGivesNoSamples) {
  // The largest 32-bit int, far above the pids Linux hands out, so no such process exists.
  ProgramRun run = sparkrec({"--pid", "2147483647", "--samples", "2", "--interval", "0.05"});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "sparkrec: no samples (process 2147483647 gone?)\n");
  EXPECT_EQ(run.exit_code, 1);
}

TEST(Program, LongCommandEndsAfterAboutOneInterval) {
  // With exec, sleep takes over the shell's process, so the pid stays the same and its comm reads
  // "sleep", as the cleanup below expects.
  ProgramRun run = sparkrec({"--cmd", "exec sleep 100", "--interval", "0.2", "--samples", "2"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_LT(run.seconds, 10.0);
  int pid = report_pid(run.out);
  ASSERT_GT(pid, 0) << run.out;
  // Reaped by the program before it exited: the pid is free again.
  std::string proc = "/proc/" + std::to_string(pid);
  bool gone = access(proc.c_str(), F_OK) != 0;
  // A leftover sleep is killed so that it does not outlive the test. The name is compared first,
  // since the pid could belong to another process by now. The result was stored before, so the
  // test still fails.
  if (!gone && read_whole_file(proc + "/comm") == "sleep\n") kill(pid, SIGKILL);
  EXPECT_TRUE(gone);
}

TEST(Program, HelpAndVersionExitZero) {
  ProgramRun common_help = sparkrec({"--help", "--bogus"});
  EXPECT_TRUE(common_help.out.starts_with("usage: sparkrec [common options] [app options]\n"))
      << common_help.out;
  EXPECT_EQ(common_help.err, "");
  EXPECT_EQ(common_help.exit_code, 0);
  // After --logic everything is verbatim, so the recorder's own help answers.
  ProgramRun help = sparkrec({"--logic", "run", "--help"});
  std::string usage;
  append_recorder_usage(usage);
  EXPECT_TRUE(help.out.starts_with(usage + "common console options:\n")) << help.out;
  EXPECT_EQ(help.exit_code, 0);
  ProgramRun version = sparkrec({"--pid", "1", "--version"});
  EXPECT_EQ(version.out, "sparkrec 1.0.0\n");
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.exit_code, 0);
}

TEST(Program, NoArgumentsWithoutDisplayAsksForAPid) {
  ProgramOptions options;
  options.unset_env = {"DISPLAY"};
  ProgramRun run = sparkrec({}, options);
  std::string usage;
  append_recorder_usage(usage);
  EXPECT_EQ(run.out, usage);
  EXPECT_EQ(run.err, "sparkrec: need --pid PID or --cmd COMMAND\n");
  EXPECT_EQ(run.exit_code, 2);
}

TEST(Program, TooManySamplesIsRefusedAtOnce) {
  // 2000000000 still fits a 32-bit int, so the number parses and it is the limit that refuses it.
  ProgramRun run = sparkrec({"--cmd", "exec sleep 100", "--samples", "2000000000"});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "sparkrec: --samples 2000000000 is too large (at most 1000000)\n");
  EXPECT_EQ(run.exit_code, 2);
}
