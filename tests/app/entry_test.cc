// How the program entry splits the command line between the common options and the recorder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/sparkrec_app.h"
#include "tests/support/run_program.h"

namespace {

// Cuts from the first "process " to the end of that line, leaving out the newline. Output without
// the word gives an empty string, which matches no expected header, so a run that printed no
// report fails the comparison.
std::string header_of(const std::string& out) {
  size_t at = out.find("process ");
  return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

}  // namespace

// The usage printed is what the common options build from the program's option table, for help
// and after a usage error alike.
TEST(ProgramEntry, UsageIsBuiltFromTheOptionTable) {
  const std::string usage = common_usage_text(sparkrec_app.name, sparkrec_app.usage,
                                              sparkrec_app.log_columns, sparkrec_app.interval_usage);
  // In the third set the help option comes after a pid, and still only the usage may come out,
  // with nothing recorded.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"--pid", "1", "--help"}}) {
    ProgramRun run = run_program(SPARKREC_BINARY, args);
    EXPECT_EQ(run.out, usage) << args.back();
    EXPECT_EQ(run.err, "") << args.back();
    EXPECT_EQ(run.exit_code, 0) << args.back();
  }
  // After a usage error the same text goes to standard error below the error line, and standard
  // output stays empty.
  ProgramRun refused = run_program(SPARKREC_BINARY, {"--pid", "1", "--bogus"});
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "error: unknown option --bogus\n" + usage);
  EXPECT_EQ(refused.exit_code, 2);
}

// One sample spans one interval, so the duration in the header tells which interval the recorder
// used. With --interval 2 a plain run reads ~2.0s; the --interval=2 form, or a --theme beside it,
// leaves the recorder at its own 0.5 s and reads ~0.5s.
TEST(ProgramEntry, IntervalReachesTheRecorderOnlyInPlainConsoleRuns) {
  // The test records its own process, which is sure to be alive for as long as the program runs.
  const std::string self = std::to_string(getpid());
  const std::string one_sample = "process " + self + ", 1 samples over ";
  struct Case {
    std::vector<std::string> args;
    std::string header;
  } cases[] = {
      {{"--interval", "2", "--pid", self, "--samples", "1"}, one_sample + "~2.0s"},
      {{"--pid", self, "--samples", "1", "--interval", "3"}, one_sample + "~3.0s"},
      {{"--interval=2", "--pid", self, "--samples", "1"}, one_sample + "~0.5s"},
      {{"--interval", "2", "--pid", self, "--samples", "1", "--theme", "nord"},
       one_sample + "~0.5s"},
      {{"--logic", "run", "--pid", self, "--samples", "1", "--interval", "4"},
       one_sample + "~4.0s"},
  };
  for (const Case& c : cases) {
    ProgramRun run = run_program(SPARKREC_BINARY, c.args);
    EXPECT_EQ(run.exit_code, 0) << c.args[0] << " " << run.err;
    EXPECT_EQ(header_of(run.out), c.header) << c.args[0];
  }
}

// A valid pid in front must not start a recording when --version follows. Errors are compared by
// their beginning only, since a usage text or further detail may come after it.
TEST(ProgramEntry, CommonOptionsAnswerBeforeAnyMode) {
  struct Case {
    std::vector<std::string> args;
    std::string out_prefix;
    std::string err_prefix;
    int exit_code;
  } cases[] = {
      {{"--version"}, "sparkrec 1.0.0\n", "", 0},
      {{"--pid", "1", "--version"}, "sparkrec 1.0.0\n", "", 0},
      {{"--theme"}, "Available themes (--theme <name> or QUILLKIT_THEME=<name>):\n", "", 0},
      {{"--pidx", "1"}, "", "error: unknown option --pidx\nusage: sparkrec ", 2},
      {{"--theme", "nope", "--pid", "1"}, "", "error: unknown theme 'nope'\n", 2},
      {{"--geometry", "10x10"}, "", "error: invalid --geometry '10x10'", 2},
      // --logic selects the scripted mode only in front of every app argument.
      {{"--pid", "123", "--logic", "run"}, "", "sparkrec: unknown option --logic\n", 2},
      {{"--logic"}, "", "sparkrec: unknown logic command\n", 2},
  };
  for (const Case& c : cases) {
    ProgramRun run = run_program(SPARKREC_BINARY, c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args[0];
    EXPECT_TRUE(run.out.starts_with(c.out_prefix)) << c.args[0] << "\n" << run.out;
    EXPECT_TRUE(run.err.starts_with(c.err_prefix)) << c.args[0] << "\n" << run.err;
    // Every string starts with an empty prefix, so an empty expectation needs this exact check to
    // mean that nothing was printed.
    if (c.out_prefix.empty()) {
      EXPECT_EQ(run.out, "") << c.args[0];
    }
    if (c.err_prefix.empty()) {
      EXPECT_EQ(run.err, "") << c.args[0];
    }
  }
}
