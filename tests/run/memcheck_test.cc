// The console modes of the built program under valgrind's memcheck: no invalid read or write, no
// use of an uninitialised value, no definitely lost block, and each mode's documented exit code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"

namespace {

struct Memcheck {
  ProgramRun run;
  std::string report;  // valgrind's own output, kept apart from the program's standard error
};

// Valgrind takes its own options up to the program's path, and what follows goes to the program,
// so args must come last. When memcheck counts an error, 99 replaces the program's own exit code.
// Only definite leaks count as errors, so other leak kinds do not fail a test.
Memcheck memcheck(const TempDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> command = {"--error-exitcode=99", "--leak-check=full",
                                      "--errors-for-leak-kinds=definite",
                                      "--log-file=" + dir.file("memcheck.txt"), SPARKREC_BINARY};
  command.insert(command.end(), args.begin(), args.end());
  ProgramOptions options;
  // Keeps the caller's display and theme out of the run, so the result does not depend on the
  // desktop the tests start from.
  options.unset_env = {"DISPLAY", "QUILLKIT_THEME"};
  // Memcheck slows a program many times over, hence the long limit.
  options.timeout_seconds = 180;
  Memcheck result;
  result.run = run_program(VALGRIND_PROGRAM, command, options);
  result.report = read_whole_file(dir.file("memcheck.txt"));
  return result;
}

// Exit code as documented, and a clean report.
void expect_clean(const Memcheck& check, int exit_code) {
  EXPECT_FALSE(check.run.timed_out);
  EXPECT_EQ(check.run.exit_code, exit_code) << check.run.err << check.report;
  // The exit code alone would not show that memcheck finished its work; an empty or cut-off report
  // has no summary line and fails here.
  EXPECT_NE(check.report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << check.report;
}

// A sleeping process the test owns, ended when the test ends.
struct Sleeper {
  pid_t pid = start_process({"/bin/sleep", "120"});
  // Reads pid, so it must stay declared after it. If the start failed, the wait is skipped and
  // asleep is false.
  bool asleep = pid > 0 && wait_until_sleeping(pid, 30);
  // Runs also when a failed ASSERT returns from the test early, so the sleeper is not left behind.
  ~Sleeper() { kill_and_reap_process(pid); }
  std::string id() const { return std::to_string(pid); }
};

int sample_lines(const std::string& text) {
  int count = 0;
  // The space after "sample" keeps the report's "3 samples over" out of the count. Moving one
  // character past each hit stops the search from finding it again.
  for (size_t at = 0; (at = text.find("sample ", at)) != std::string::npos; ++at) ++count;
  return count;
}

}  // namespace

TEST(Memcheck, ExampleRecording) {
  TempDir dir;
  Memcheck check = memcheck(dir, {"--logic", "mock"});
  expect_clean(check, 0);
  EXPECT_NE(check.run.out.find("cpu%:"), std::string::npos);
}

TEST(Memcheck, Selftest) {
  TempDir dir;
  Memcheck check = memcheck(dir, {"--selftest"});
  expect_clean(check, 0);
  EXPECT_NE(check.run.out.find("selftest: ok (3 samples plotted)"), std::string::npos);
}

TEST(Memcheck, SleepingProcess) {
  Sleeper sleeper;
  ASSERT_TRUE(sleeper.asleep);
  TempDir dir;
  Memcheck check = memcheck(dir, {"--pid", sleeper.id(), "--samples", "3", "--interval", "0.05"});
  expect_clean(check, 0);
  EXPECT_EQ(sample_lines(check.run.out), 3);
}

TEST(Memcheck, StartedCommand) {
  TempDir dir;
  // The command may end before a second sample is taken, so only the first is required below.
  // Valgrind does not follow a child past its exec by default, so the report covers the program
  // and not the command.
  Memcheck check = memcheck(dir, {"--cmd", "true", "--samples", "2", "--interval", "0.05"});
  expect_clean(check, 0);
  EXPECT_NE(check.run.out.find("sample 1:"), std::string::npos);
}

TEST(Memcheck, Help) {
  TempDir dir;
  Memcheck check = memcheck(dir, {"--help"});
  expect_clean(check, 0);
  EXPECT_NE(check.run.out.find("usage: sparkrec"), std::string::npos);
}

TEST(Memcheck, ThemeList) {
  TempDir dir;
  Memcheck check = memcheck(dir, {"--theme"});
  expect_clean(check, 0);
  EXPECT_NE(check.run.out.find("Available themes"), std::string::npos);
}

TEST(Memcheck, UsageErrors) {
  // Each message need only occur somewhere in standard error. In the second row --samples has no
  // value after it and is reported as unknown.
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--bogus"}, "error: unknown option --bogus"},
      {{"--pid", "1", "--samples"}, "sparkrec: unknown option --samples"},
      {{"--logic", "nonsense"}, "sparkrec: unknown logic command"},
  };
  for (const Case& c : cases) {
    // A new directory for each row keeps one row's report from being read as the next one's.
    TempDir dir;
    Memcheck check = memcheck(dir, c.args);
    expect_clean(check, 2);
    EXPECT_NE(check.run.err.find(c.message), std::string::npos) << check.run.err;
  }
}

TEST(Memcheck, ScriptedRunWithConsoleLog) {
  Sleeper sleeper;
  ASSERT_TRUE(sleeper.asleep);
  TempDir dir;
  const std::string log = dir.file("logs/log.csv");
  Memcheck check = memcheck(dir, {"--logic", "run", "--logging", log, "--pid", sleeper.id(),
                                  "--samples", "2", "--interval", "0.05"});
  expect_clean(check, 0);
  EXPECT_EQ(sample_lines(check.run.out), 2);
  const std::string content = read_whole_file(log);
  // Searching backwards from position 0 can match only at the very start, so the header must come
  // first.
  EXPECT_EQ(content.rfind("timestamp,app,event,", 0), 0u) << content;
  // Five commas after the event leave the five count columns empty.
  EXPECT_NE(content.find(",sparkrec,sample,,,,,\n"), std::string::npos) << content;
  EXPECT_NE(content.find(",sparkrec,shutdown,,,,,\n"), std::string::npos) << content;
}
