// The built program recording commands to their end: a build that outlives the default 20
// samples, the line on standard error that says how each command ended, and the exit status of
// --until-exit --cmd, which is the command's unless sparkrec's own outcome wins.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/external_tools.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"
#include "tests/support/text_lines.h"
#include "tests/support/wait_until.h"

namespace {

// Six objects that take 0.6 s each, two at a time: a build of about 1.8 s, longer than the
// 20 samples of 0.05 s that a recording takes by default.
const char* const makefile =
    "OBJECTS = a.o b.o c.o d.o e.o f.o\n"
    ".PHONY: all\n"
    "all: $(OBJECTS)\n"
    "$(OBJECTS):\n"
    "\tsleep 0.6 && echo built > $@\n";
const std::vector<std::string> objects = {"a.o", "b.o", "c.o", "d.o", "e.o", "f.o"};

int objects_built(const TempDir& dir) {
  int built = 0;
  for (const std::string& object : objects) built += access(dir.file(object).c_str(), F_OK) == 0;
  return built;
}

bool gone(pid_t pid) { return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH; }

// "after T s" of a summary line; -1 without one.
double seconds_after(const std::string& summary) {
  const size_t at = summary.find(" after ");
  return at == std::string::npos ? -1 : std::atof(summary.c_str() + at + 7);
}

TEST(UntilExitProgram, ABuildIsRecordedToItsEnd) {
  if (find_tool("make").empty()) GTEST_SKIP() << "make is not installed";
  const std::string build = "make -s -j2";
  {
    TempDir dir;
    write_whole_file(dir.file("Makefile"), makefile);
    ProgramOptions in_dir;
    in_dir.directory = dir.path;
    const ProgramRun cut = run_program(SPARKREC_BINARY, {"--cmd", build, "--interval", "0.05"},
                                       in_dir);
    EXPECT_EQ(cut.exit_code, 0);
    EXPECT_TRUE(cut.err.ends_with("sparkrec: make -s -j2: still running after 20 samples (1.0 s), "
                                  "stopped; --until-exit records it to its end\n"))
        << cut.err;
    EXPECT_LT(objects_built(dir), 6) << "the build was not stopped";
    EXPECT_TRUE(matches(cut.out, console_report_pattern(report_pid(cut.out), 20))) << cut.out;
  }
  TempDir dir;
  write_whole_file(dir.file("Makefile"), makefile);
  ProgramOptions in_dir;
  in_dir.directory = dir.path;
  const ProgramRun whole = run_program(
      SPARKREC_BINARY,
      {"--until-exit", "--cmd", build, "--interval", "0.05", "--save", dir.file("build.csv")},
      in_dir);
  EXPECT_EQ(whole.exit_code, 0) << whole.err;
  EXPECT_EQ(objects_built(dir), 6);
  ASSERT_TRUE(matches(whole.err, R"(sparkrec: make -s -j2: exited 0 after [0-9.]+ s, [0-9.]+ s CPU )"
                                 R"(\(mean [0-9]+ %, peak [0-9]+ %\), peak RSS [0-9.]+ MB )"
                                 R"(\(largest process [0-9.]+ MB\), )"
                                 R"([0-9]+ processes\n)"))
      << whole.err;
  const double seconds = seconds_after(whole.err);
  EXPECT_GE(seconds, 1.7) << whole.err;
  // The report covers the build: more than 20 samples, the last of them at its end.
  const std::string header = line_starting(whole.out, "process ");
  const int samples = std::atoi(header.c_str() + header.find(", ") + 2);
  EXPECT_GT(samples, 20) << header;
  EXPECT_TRUE(matches(whole.out, console_report_pattern(report_pid(whole.out), samples)))
      << whole.out;
  const std::vector<std::string> rows = lines_of(read_whole_file(dir.file("build.csv")));
  ASSERT_EQ(rows.size(), static_cast<size_t>(samples) + 1);
  double last_elapsed = 0;
  ASSERT_EQ(std::sscanf(rows.back().c_str(), "%*d,%lf", &last_elapsed), 1) << rows.back();
  EXPECT_NEAR(last_elapsed, seconds, 0.051) << rows.back();
}

// What a command did, in the line on standard error and in the exit status. The report on
// standard output has its usual shape throughout.
TEST(UntilExitProgram, TheSummaryAndTheExitStatusSayHowTheCommandEnded) {
  TempDir dir;
  const std::string used = R"( after [0-9.]+ s, [0-9.]+ s CPU )"
                           R"(\((mean [0-9]+ %, )?peak [0-9]+ %\), )"
                           R"(peak RSS [0-9.]+ MB, [0-9]+ process(es)?\n)";
  struct Case {
    std::vector<std::string> args;
    std::string err;  // a regular expression
    int exit_code;
    bool report;
  } cases[] = {
      {{"--until-exit", "--cmd", "exit 3"}, "sparkrec: exit 3: exited 3" + used, 3, true},
      {{"--cmd", "exit 3"}, "sparkrec: exit 3: exited 3" + used, 0, true},
      {{"--until-exit", "--cmd", "kill -SEGV $$"},
       R"(sparkrec: kill -SEGV \$\$: killed by SIGSEGV)" + used,
       128 + SIGSEGV,
       true},
      {{"--cmd", "kill -SEGV $$"}, R"(sparkrec: kill -SEGV \$\$: killed by SIGSEGV)" + used, 0,
       true},
      {{"--until-exit", "--cmd", "exec sleep 100", "--samples", "3", "--interval", "0.1"},
       R"(sparkrec: exec sleep 100: still running after 3 samples \(0\.3 s\), stopped by )"
       R"(--samples\n)",
       124,
       true},
      {{"--quiet", "--until-exit", "--cmd", "exit 3"}, "", 3, true},
      {{"--logic", "run", "--quiet", "--until-exit", "--cmd", "exit 3"}, "", 3, true},
      // sparkrec's own outcome wins: a save refused before the start, a write that failed.
      {{"--until-exit", "--cmd", "exit 3", "--save", dir.file("none/x.csv")},
       "sparkrec: cannot save to " + dir.file("none/x.csv") + ": .*\n",
       2,
       false},
      {{"--until-exit", "--cmd", "exit 3", "--save", dir.path},
       "sparkrec: cannot save to .*\n",
       2,
       false},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& arg : c.args) name += arg + " ";
    SCOPED_TRACE(name);
    const ProgramRun run = run_program(SPARKREC_BINARY, c.args);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_TRUE(matches(run.err, c.err)) << run.err;
    if (c.report) {
      const int pid = report_pid(run.out);
      const std::string header = line_starting(run.out, "process ");
      const int samples = std::atoi(header.c_str() + header.find(", ") + 2);
      EXPECT_TRUE(matches(run.out, console_report_pattern(pid, samples))) << run.out;
      EXPECT_TRUE(gone(pid));
    } else {
      EXPECT_EQ(run.out, "");
    }
  }
}

// A report that cannot be written, and sparkrec's own stop signal, win over the command's
// status too.
TEST(UntilExitProgram, SparkrecsOwnFailureAndStopSignalWin) {
  ProgramOptions full;
  full.stdout_file = "/dev/full";
  const ProgramRun unwritten =
      run_program(SPARKREC_BINARY, {"--until-exit", "--cmd", "exit 3"}, full);
  EXPECT_EQ(unwritten.exit_code, 1);
  EXPECT_TRUE(unwritten.err.ends_with(std::string("sparkrec: write error: ") +
                                      std::strerror(ENOSPC) + "\n"))
      << unwritten.err;

  ChildProcess program;
  ASSERT_TRUE(program.start(
      {SPARKREC_BINARY, "--until-exit", "--cmd", "exec sleep 100", "--interval", "0.1"}));
  ASSERT_TRUE(wait_until([&] {
    return read_whole_file("/proc/" + std::to_string(program.pid) + "/task/" +
                           std::to_string(program.pid) + "/children") != "";
  }));
  ASSERT_EQ(signal_process(program.pid, SIGTERM), 0);
  ASSERT_TRUE(program.wait_exit(20));
  EXPECT_EQ(program.exit_status, 128 + SIGTERM);
  EXPECT_TRUE(matches(program.err, R"(sparkrec: exec sleep 100: still running after [0-9]+ )"
                                   R"(samples? \([0-9.]+ s\), stopped\n)"))
      << program.err;
  EXPECT_TRUE(gone(report_pid(program.out)));
}

}  // namespace
