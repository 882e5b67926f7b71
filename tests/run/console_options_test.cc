/*
 * These tests feed short argument lists to parse_console_options and check what it leaves behind:
 * the list, which it edits in place, the RunResult and, where one is passed, the ConsolePass. A
 * false return means the run goes on with the arguments still in the list. A true return means the
 * run ends there, either with help or version in text and exit code 0, or with one error line and
 * exit code 2. The last test opens a real log file, so it has to shut the log down and restore the
 * working directory itself.
 */
#include "run/console_options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "run/console_log.h"
#include "run/recorder_usage.h"
#include "tests/support/temp_dir.h"

using Args = std::vector<std::string>;

TEST(ConsoleOptions, EmptyListGoesOnUntouched) {
  Args args;
  RunResult result;
  EXPECT_FALSE(parse_console_options(args, result));
  EXPECT_TRUE(args.empty());
  EXPECT_EQ(result.text, "");
  EXPECT_TRUE(result.lines.empty());
  EXPECT_EQ(result.exit_code, 0);
}

// Option names match whole, not by prefix: --themes and --fullscreenx pass through, although
// --theme and --fullscreen are refused. A two-token --interval also stays in the list.
TEST(ConsoleOptions, RecorderOptionsAreHandedOnInOrder) {
  Args args = {"--pid", "1", "--themes", "--fullscreenx", "--interval", "2", "--samples", "3"};
  const Args expected = args;
  RunResult result;
  EXPECT_FALSE(parse_console_options(args, result));
  EXPECT_EQ(args, expected);
  EXPECT_TRUE(result.lines.empty());
}

// The one-token --interval=2 is removed, unlike the two-token form, so only --pid 1 is left.
TEST(ConsoleOptions, EqualsIntervalAndVerbosityAreTakenOut) {
  Args args = {"--interval=2", "--pid", "1", "--quiet", "--verbose"};
  RunResult result;
  EXPECT_FALSE(parse_console_options(args, result));
  EXPECT_EQ(args, (Args{"--pid", "1"}));
}

TEST(ConsoleOptions, VerbosityIsTheLastOfVerboseAndQuiet) {
  struct Case {
    Args args;
    int verbosity;
  } cases[] = {
      {{"--pid", "1"}, 0},
      {{"--quiet", "--pid", "1"}, -1},
      {{"--pid", "1", "--verbose"}, 1},
      {{"--verbose", "--quiet"}, -1},
      {{"--quiet", "--verbose"}, 1},
      {{"--interval", "1", "--quiet"}, -1},
  };
  for (Case& c : cases) {
    std::string name;
    // The label is built before the call because parsing removes options from c.args itself.
    for (const std::string& arg : c.args) name += arg + " ";
    RunResult result;
    ConsolePass pass;
    // 7 is no row's expected value, so the first row, which expects 0, shows that the parser sets
    // the field even when neither option is given.
    pass.verbosity = 7;
    EXPECT_FALSE(parse_console_options(c.args, result, pass)) << name;
    EXPECT_EQ(pass.verbosity, c.verbosity) << name;
  }
}

// The recorder takes its period from the pass, which alone reads the value.
TEST(ConsoleOptions, TheLastTwoTokenIntervalIsHandedOnAsRead) {
  struct Case {
    Args args;
    // Empty means that no two-token interval was given. The equals form never counts here: in the
    // last row 1e-3 stands although --interval=2 comes after it.
    std::optional<double> sample_interval;
  } cases[] = {
      {{"--pid", "1"}, std::nullopt},
      {{"--interval", "2", "--pid", "1"}, 2.0},
      {{"--interval", "2", "--pid", "1", "--interval", "0.25"}, 0.25},
      {{"--interval=2", "--pid", "1"}, std::nullopt},
      {{"--interval", "1e-3", "--interval=2"}, 1e-3},
  };
  for (Case& c : cases) {
    RunResult result;
    ConsolePass pass;
    EXPECT_FALSE(parse_console_options(c.args, result, pass));
    EXPECT_EQ(pass.sample_interval, c.sample_interval) << c.args.size();
  }
}

TEST(ConsoleOptions, ErrorsStopWithOneLineAndLeaveTheList) {
  const std::string bad_interval = "sparkrec: error: invalid --interval '%s' (want seconds > 0)";
  // A GUI option wins over an earlier --help, and it is named without its value, so --theme=nord
  // is reported as --theme. An empty --logging value counts as a missing one. 1e309 is beyond the
  // range of a double and is refused like inf. In the long row the quote keeps 40 bytes, "0.2" and
  // 37 of the 5000 x's, and then adds "...".
  struct Case {
    Args args;
    std::string line;
  } cases[] = {
      {{"--fullscreen"},
       "sparkrec: error: console-only app: GUI option --fullscreen is not supported"},
      {{"--pid", "1", "--screenshot", "shot.png"},
       "sparkrec: error: console-only app: GUI option --screenshot is not supported"},
      {{"--theme=nord"}, "sparkrec: error: console-only app: GUI option --theme is not supported"},
      {{"--geometry"}, "sparkrec: error: console-only app: GUI option --geometry is not supported"},
      {{"--help", "--theme", "nord"},
       "sparkrec: error: console-only app: GUI option --theme is not supported"},
      {{"--logging"}, "sparkrec: error: --logging needs a file"},
      {{"--logging="}, "sparkrec: error: --logging needs a file"},
      {{"--logging", ""}, "sparkrec: error: --logging needs a file"},
      {{"--pid", "1", "--interval"}, "sparkrec: error: --interval needs a value (seconds > 0)"},
      {{"--interval", "0"}, "sparkrec: error: invalid --interval '0' (want seconds > 0)"},
      {{"--interval", "-1"}, "sparkrec: error: invalid --interval '-1' (want seconds > 0)"},
      {{"--interval", "nan"}, "sparkrec: error: invalid --interval 'nan' (want seconds > 0)"},
      {{"--interval", "inf"}, "sparkrec: error: invalid --interval 'inf' (want seconds > 0)"},
      {{"--interval", "1e309"}, "sparkrec: error: invalid --interval '1e309' (want seconds > 0)"},
      {{"--interval=5x"}, "sparkrec: error: invalid --interval '5x' (want seconds > 0)"},
      {{"--interval="}, "sparkrec: error: invalid --interval '' (want seconds > 0)"},
      // A value thousands of bytes long is quoted by its first 40.
      {{"--interval", "0.2" + std::string(5000, 'x')},
       "sparkrec: error: invalid --interval '0.2" + std::string(37, 'x') +
           "...' (want seconds > 0)"},
  };
  for (const Case& c : cases) {
    // Parsing works on a copy, so that the comparison at the end can show that an error leaves the
    // list as it was, with nothing half removed.
    Args args = c.args;
    RunResult result;
    EXPECT_TRUE(parse_console_options(args, result)) << c.line;
    // Comparing the whole vector also rules out a second line after the first error.
    EXPECT_EQ(result.lines, Args{c.line});
    EXPECT_EQ(result.text, "");
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(args, c.args);
  }
}

TEST(ConsoleOptions, IntervalBoundsAccepted) {
  // 1e308 still fits in a double, whose largest value is about 1.8e308, and 0x10 shows that
  // hexadecimal is accepted.
  for (const char* value : {"1e308", "0.25", "2", "0x10"}) {
    Args args = {"--verbose", "--interval", value};
    RunResult result;
    EXPECT_FALSE(parse_console_options(args, result)) << value;
    EXPECT_EQ(args, (Args{"--interval", value}));
    // This one line comes from --verbose; the interval itself adds none.
    ASSERT_EQ(result.lines.size(), 1u);
    EXPECT_EQ(result.exit_code, 0);
  }
}

// Without an interval the line shows the default of 5 s. When --quiet comes last, no line is
// written at all.
TEST(ConsoleOptions, VerboseLineShowsLoggingAndInterval) {
  struct Case {
    Args args;
    std::vector<std::string> lines;
  } cases[] = {
      {{"--verbose"}, {"sparkrec: console options: logging=off interval=5s verbosity=1"}},
      {{"--verbose", "--interval=0.25"},
       {"sparkrec: console options: logging=off interval=0.25s verbosity=1"}},
      {{"--quiet"}, {}},
      {{"--verbose", "--quiet"}, {}},
  };
  for (const Case& c : cases) {
    Args args = c.args;
    RunResult result;
    EXPECT_FALSE(parse_console_options(args, result));
    EXPECT_EQ(result.lines, c.lines) << c.args.back();
    // Each row holds only options that the parser takes out, so nothing may remain.
    EXPECT_TRUE(args.empty());
  }
}

// The recorder's own usage comes first, then the common options. The tests compare this text
// whole, so a change to the help's wording or spacing has to be made here too.
static std::string help_text() {
  std::string text;
  append_recorder_usage(text);
  text +=
      "common console options:\n"
      "  --help                 show this help and exit 0\n"
      "  --version              print app name + version and exit 0\n"
      "  --logging FILE.csv     CSV log, append (header "
      "timestamp,app,event,processes_total,processes_running,processes_sleeping,"
      "processes_zombie,threads_total)\n"
      "  --interval SECONDS     logging sample interval (default 5, must be > 0)\n"
      "  --verbose / --quiet    common-option diagnostics\n";
  return text;
}

// The earlier of the two options decides, wherever it stands: --version before --help prints the
// version. In the last row --verbose adds no diagnostic line, because the answer ends the run.
TEST(ConsoleOptions, FirstOfHelpAndVersionAnswers) {
  struct Case {
    Args args;
    std::string text;
  } cases[] = {
      {{"--version"}, "sparkrec 1.0.0\n"},
      {{"--pid", "1", "--version", "--help"}, "sparkrec 1.0.0\n"},
      {{"-h", "--version"}, help_text()},
      {{"--help"}, help_text()},
      {{"--verbose", "--interval", "3", "--help"}, help_text()},
  };
  for (const Case& c : cases) {
    Args args = c.args;
    RunResult result;
    EXPECT_TRUE(parse_console_options(args, result)) << c.args.back();
    EXPECT_EQ(result.text, c.text) << c.args.back();
    EXPECT_TRUE(result.lines.empty()) << c.args.back();
    EXPECT_EQ(result.exit_code, 0);
  }
}

TEST(ConsoleOptions, HelpTakenAsLoggingPathIsNotAnswered) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  // The log path is the relative name --help, so the file lands in the current directory; moving
  // to the temporary one keeps it out of the caller's.
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  Args args = {"--logging", "--help"};
  RunResult result;
  // The result is kept and checked only after the log is shut down and the old directory restored,
  // so later tests don't inherit either.
  bool stopped = parse_console_options(args, result);
  console_log_shutdown();
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_FALSE(stopped);
  EXPECT_EQ(result.text, "");
  EXPECT_TRUE(args.empty());
  // The file called --help starts with the CSV header, which proves that the token was used as a
  // path.
  EXPECT_TRUE(read_whole_file(dir.file("--help")).starts_with(console_log_header));
}
