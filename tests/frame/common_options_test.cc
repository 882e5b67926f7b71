/*
 * Feeds argument lists to parse_common_options and checks its result code, the filled options, the
 * text on two streams, and the process-wide theme, rounded style and render mode. The fixture's
 * parse() builds an argv, runs the parser on in-memory streams and hands everything back as an
 * Outcome, which the table-driven tests compare with the values in their rows. A result of 0 means
 * the arguments were accepted, 1 that a request such as help was answered on the output stream,
 * and 2 that an error went to the error stream. Since the parser writes globals, reset() has to
 * run before a parse whose effect on them is checked, also between the rows of one table.
 */
#include "frame/common_options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "frame/look_settings.h"
#include "tests/support/scoped_env.h"

namespace {

// An app with log columns, as this program is; the program's own table (app/sparkrec_app.cc) and
// its --help are held together in tests/app/entry_test.cc.
AppInfo sparkrec_app() {
  // Options come in pairs, the bare name and the name with "=". The first form must match in full,
  // the second as a prefix: "--pid=123" is accepted through "--pid=", while "--pidx" and
  // "--cmdline=x" fit neither form and are refused as unknown. The last list holds the log
  // columns; having some is what makes --logging and --interval available.
  return {
      "sparkrec",
      "1.0.0",
      "app options: --cmd --logic --pid --samples --save --selftest (common options come first; "
      "--logic ... is verbatim)",
      {"--cmd", "--cmd=", "--logic", "--logic=", "--pid", "--pid=", "--samples", "--samples=",
       "--save", "--save=", "--selftest", "--selftest="},
      {"process_count", "procs_running"}};
}

// An app without sampled state: no log columns, no app usage line.
AppInfo viewer_app() { return {"viewer", "0.3", "", {"--file="}, {}}; }

// Compared byte for byte, so blanks and line breaks count. The header shown for --logging is
// timestamp,app,event followed by the app's log columns, so a change to the columns in
// sparkrec_app() must be made here too.
const std::string sparkrec_usage =
    "usage: sparkrec [common options] [app options]\n"
    "app options: --cmd --logic --pid --samples --save --selftest (common options come first; "
    "--logic ... is verbatim)\n"
    "common options:\n"
    "  --help                 show this help and exit 0 (no GUI)\n"
    "  --version              print app name + version and exit 0\n"
    "  --theme <name>         color theme (bare --theme lists themes, exit 0)\n"
    "  --theme=<name>         same; QUILLKIT_THEME env fallback, CLI wins\n"
    "  --geometry WxH         window size, 200x150..7680x4320\n"
    "  --fullscreen           fullscreen window\n"
    "  --screenshot FILE.png  capture own window after settle, then exit\n"
    "  --verbose / --quiet    log verbosity\n"
    "  --render-mode MODE     immediate|dirty|retained (default retained;\n"
    "                         QUILLKIT_RENDER_MODE env fallback)\n"
    "  --prerender            retained + warm caches on first frame\n"
    "  --logging FILE.csv     CSV log (append; header "
    "timestamp,app,event,process_count,procs_running)\n"
    "  --interval SECONDS     logging sample interval (default 5, must be > 0)\n";

// Differs from the text above in two places: an empty app usage leaves out its line altogether,
// and an empty column list puts a notice in place of the --logging and --interval entries. The
// second line of that notice starts without indentation, and the comparison depends on it.
const std::string viewer_usage =
    "usage: viewer [common options] [app options]\n"
    "common options:\n"
    "  --help                 show this help and exit 0 (no GUI)\n"
    "  --version              print app name + version and exit 0\n"
    "  --theme <name>         color theme (bare --theme lists themes, exit 0)\n"
    "  --theme=<name>         same; QUILLKIT_THEME env fallback, CLI wins\n"
    "  --geometry WxH         window size, 200x150..7680x4320\n"
    "  --fullscreen           fullscreen window\n"
    "  --screenshot FILE.png  capture own window after settle, then exit\n"
    "  --verbose / --quiet    log verbosity\n"
    "  --render-mode MODE     immediate|dirty|retained (default retained;\n"
    "                         QUILLKIT_RENDER_MODE env fallback)\n"
    "  --prerender            retained + warm caches on first frame\n"
    "  --logging/--interval   not supported by this app: one-shot file/content\n"
    "operation, no sampled state (see README)\n";

// The usage text as the parser builds it from the app's table; the two texts above pin its bytes.
std::string usage_of(const AppInfo& app) {
  // The tests of help and of errors compare with this rather than with the literals, so a change
  // of wording breaks the two CommonUsageText tests and leaves the others alone.
  return common_usage_text(app.name, app.usage, app.log_columns, app.interval_usage);
}

// A stream whose content the test can read back exactly.
struct Capture {
  // data and size must stand before stream: members are initialised in the order of declaration,
  // and open_memstream is given the addresses of these two. For the same reason a Capture has to
  // stay where it was made, since the stream goes on writing to these addresses.
  char* data = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&data, &size);
  ~Capture() {
    // The order matters: closing flushes what is still buffered, which may move the buffer and
    // update data. After that the buffer belongs to the caller, who has to free it.
    std::fclose(stream);
    std::free(data);
  }
  std::string text() {
    // open_memstream brings data and size up to date on a flush or a close, so reading them
    // without this could miss the latest output. Building the string from the size keeps zero
    // bytes as well.
    std::fflush(stream);
    return std::string(data, size);
  }
};

// One string for the whole record lets a single EXPECT_EQ compare it and print both sides on a
// failure. theme() reads the active theme, not the record, so two records described one after the
// other show the same id; tests that care about the theme compare active_theme separately. Doubles
// print with six significant digits, enough for table values such as 0.25 and 1e-3.
std::string describe(const CommonOptions& o) {
  std::ostringstream s;
  s << "theme=" << (o.theme() ? o.theme()->theme_id : "none") << " size=" << o.width << "x" << o.height
    << " fullscreen=" << o.fullscreen << " screenshot='" << o.screenshot_path
    << "' verbosity=" << o.verbosity << " logging='" << o.logging_path
    << "' interval=" << o.interval << " render_mode_name='" << o.render_mode_name
    << "' prerender=" << o.prerender << " app_args=[";
  // The quotes keep argument boundaries visible: 'sleep 1' as one argument reads differently from
  // 'sleep' '1'.
  for (const std::string& a : o.app_args) s << "'" << a << "' ";
  s << "]";
  return s.str();
}

// Covers the fields a theme leaves alone as well as those it sets, so a comparison also shows a
// write to a field that should have kept its value.
std::string describe(const RoundedStyle& r) {
  std::ostringstream s;
  s << "enabled=" << r.enabled << " large=" << r.large_factor << " small=" << r.small_factor
    << " pad=" << r.text_pad_factor << " radius=" << r.radius_base
    << " border=" << r.soft_border_width << " offset=" << r.shadow_offset
    << " blur=" << r.shadow_blur << " alpha=" << r.shadow_alpha << " highlight=" << r.highlight
    << " shade=" << r.shade << " background=" << r.background.red << "," << r.background.green
    << "," << r.background.blue;
  return s.str();
}

// What one parse produced, copied out of the streams so that it outlives them. The -1 lies outside
// the codes 0, 1 and 2 that the tests expect.
struct Outcome {
  int result = -1;
  CommonOptions options;
  std::string out;
  std::string err;
};

// The parser writes process-wide state; every case starts from the state of a fresh process with
// none of the toolkit's variables set.
class CommonOptionsTest : public ::testing::Test {
 protected:
  // Null stands for unset. A QUILLKIT_THEME inherited from the shell would give a theme to the
  // cases that expect none, and a QUILLKIT_ROUNDED of "off" would disable the rounded look the
  // theme rows expect. Tests that need a value put a ScopedEnv of their own on top for one pass of
  // their loop.
  ScopedEnv theme_env{"QUILLKIT_THEME", nullptr};
  ScopedEnv rounded_env{"QUILLKIT_ROUNDED", nullptr};

  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  // Static and callable from the test bodies because a table runs many parses inside one test,
  // where SetUp runs just once. Without it a theme would leak into the next row: in the
  // environment test, "dracula" would still be active when the row with an empty variable expects
  // null.
  static void reset() {
    active_theme = nullptr;
    rounded_style = RoundedStyle{};
    render_mode() = RenderMode::Retained;
  }

  // Takes the arguments without the program name and puts "sparkrec" in front, also for the viewer
  // app. The viewer's usage still reads "usage: viewer", which shows that the name comes from the
  // app's table and not from argv[0].
  static Outcome parse(const std::vector<std::string>& args, const AppInfo& app = sparkrec_app()) {
    std::vector<std::string> storage = {"sparkrec"};
    storage.insert(storage.end(), args.begin(), args.end());
    // These pointers lead into the strings of storage, so storage must be complete before the loop
    // and must not grow afterwards: a reallocation would leave them dangling.
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    // The closing null matches what main receives and is not counted in argc: for {"--pid", "123"}
    // argc is 3 and argv holds four pointers.
    argv.push_back(nullptr);
    Outcome outcome;
    Capture out, err;
    outcome.result = parse_common_options(int(storage.size()), argv.data(), app, outcome.options,
                                          out.stream, err.stream);
    outcome.out = out.text();
    outcome.err = err.text();
    return outcome;
  }
};

// Labels a failing row in SCOPED_TRACE. The quotes make an empty argument show up as '' instead of
// vanishing.
std::string join(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += "'" + a + "' ";
  return s;
}

}  // namespace

// Leaves the fourth argument, the interval text, at its default. The result must be the complete
// literal above, including the default interval entry.
TEST(CommonUsageText, WithLogColumns) {
  AppInfo app = sparkrec_app();
  EXPECT_EQ(common_usage_text(app.name, app.usage, app.log_columns), sparkrec_usage);
}

TEST(CommonUsageText, WithoutLogColumnsOrAppUsage) {
  EXPECT_EQ(common_usage_text("viewer", "", {}), viewer_usage);
}

// Sets the baseline for the table below, whose expectations also begin as a default-constructed
// record: parsing nothing must leave both the record and the globals at their start values.
TEST_F(CommonOptionsTest, NoArgumentsLeavesEverythingAtItsStart) {
  Outcome o = parse({});
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(describe(o.options), describe(CommonOptions{}));
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(active_theme, nullptr);
  EXPECT_FALSE(rounded_style.enabled);
  EXPECT_EQ(render_mode(), RenderMode::Retained);
}

// A row's function changes a default record only where its arguments should have an effect, so the
// comparison also catches an option that disturbs an unrelated field.
TEST_F(CommonOptionsTest, AcceptedArguments) {
  // The record does not hold the theme: the active theme does.
  struct ExpectedOptions : CommonOptions {
    // Hides the base's theme() inside the row functions, which can then assign the expected theme
    // like a field. describe() takes the base type and so still calls the method.
    const Theme* theme = nullptr;
  };
  struct Case {
    std::vector<std::string> args;
    // Rows without a theme may take a plain CommonOptions&, because a reference to the derived
    // record converts to one to its base.
    std::function<void(ExpectedOptions&)> expect;
  } cases[] = {
      {{"--geometry", "200x150"}, [](CommonOptions& o) { o.width = 200, o.height = 150; }},
      {{"--geometry=7680x4320"}, [](CommonOptions& o) { o.width = 7680, o.height = 4320; }},
      // Blanks and a sign before each number, as scanf's %d takes them.
      {{"--geometry= +800x 600"}, [](CommonOptions& o) { o.width = 800, o.height = 600; }},
      {{"--geometry", "800x600", "--geometry", "1024x768"},
       [](CommonOptions& o) { o.width = 1024, o.height = 768; }},
      {{"--fullscreen"}, [](CommonOptions& o) { o.fullscreen = true; }},
      {{"--screenshot", "shot.png"}, [](CommonOptions& o) { o.screenshot_path = "shot.png"; }},
      {{"--screenshot=a=b.png"}, [](CommonOptions& o) { o.screenshot_path = "a=b.png"; }},
      // A separate value is taken whatever it looks like.
      {{"--screenshot", "--quiet"}, [](CommonOptions& o) { o.screenshot_path = "--quiet"; }},
      {{"--verbose"}, [](CommonOptions& o) { o.verbosity = 1; }},
      {{"--verbose", "--quiet"}, [](CommonOptions& o) { o.verbosity = -1; }},
      {{"--quiet", "--verbose"}, [](CommonOptions& o) { o.verbosity = 1; }},
      {{"--logging", "logs/run.csv"}, [](CommonOptions& o) { o.logging_path = "logs/run.csv"; }},
      {{"--logging=x.csv"}, [](CommonOptions& o) { o.logging_path = "x.csv"; }},
      {{"--interval", "0.25"}, [](CommonOptions& o) { o.interval = 0.25; }},
      {{"--interval=1e-3"}, [](CommonOptions& o) { o.interval = 1e-3; }},
      {{"--interval", "2"}, [](CommonOptions& o) { o.interval = 2; }},
      {{"--prerender"}, [](CommonOptions& o) { o.prerender = true; }},
      {{"--render-mode", "dirty"}, [](CommonOptions& o) { o.render_mode_name = "dirty"; }},
      {{"--render-mode=prerender"}, [](CommonOptions& o) { o.render_mode_name = "prerender"; }},
      {{"--pid=123"}, [](CommonOptions& o) { o.app_args = {"--pid=123"}; }},
      {{"--pid", "123"},
       [](CommonOptions& o) {
         // The value travels on as a separate word. A word that does not begin with "--" is passed
         // to the app, so the parser need not know which app options take a value.
         o.app_args = {"--pid", "123"};
       }},
      {{"--cmd", "sleep 1", "--samples=3", "--selftest"},
       [](CommonOptions& o) {
         // Order and spelling are kept: "--samples=3" stays one word and is not split at the "=".
         o.app_args = {"--cmd", "sleep 1", "--samples=3", "--selftest"};
       }},
      {{"-x", "plain"},
       [](CommonOptions& o) {
         // A single dash does not make a word an unknown option. "-x" goes through to the app just
         // as "plain" does, whereas "--bogus" would be an error.
         o.app_args = {"-x", "plain"};
       }},
      {{"--pid", "1", "--theme", "nord", "--interval", "2"},
       [](ExpectedOptions& o) {
         // Common options are taken out from between the app's words, and parsing goes on after an
         // app option: --theme and --interval still count although --pid came first.
         o.app_args = {"--pid", "1"};
         o.theme = find_theme("nord");
         o.interval = 2;
       }},
      {{"--theme", "nord"}, [](ExpectedOptions& o) { o.theme = find_theme("nord"); }},
      {{"--theme=dracula"}, [](ExpectedOptions& o) { o.theme = find_theme("dracula"); }},
      {{"--theme", "nord", "--theme=dracula"},
       [](ExpectedOptions& o) { o.theme = find_theme("dracula"); }},
      // From --logic on, everything is the scripted mode's, verbatim.
      {{"--logic", "run", "--theme", "bogus"},
       [](CommonOptions& o) {
         // --logic itself is kept as the first word. "--theme bogus" behind it is not looked at;
         // if it were, the result would be 2 for an unknown theme.
         o.app_args = {"--logic", "run", "--theme", "bogus"};
       }},
      {{"--fullscreen", "--logic", "--help", "--bogus"},
       [](CommonOptions& o) {
         // What stands before --logic is still parsed, so the flag is set, while --help behind it
         // is handed over and not answered.
         o.fullscreen = true;
         o.app_args = {"--logic", "--help", "--bogus"};
       }},
      {{"--pid", "123", "--logic", "run"},
       [](CommonOptions& o) {
         o.app_args = {"--pid", "123", "--logic", "run"};
       }},
  };
  for (const Case& c : cases) {
    // Clears the theme and render mode that the previous row may have left.
    reset();
    Outcome o = parse(c.args);
    ExpectedOptions expected;
    c.expect(expected);
    SCOPED_TRACE(join(c.args));
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(describe(o.options), describe(expected));
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    // describe() cannot tell a wrong theme, as both records read the active one. The pointers are
    // compared instead, which relies on find_theme returning the same object for the same id.
    EXPECT_EQ(active_theme, expected.theme);
  }
}

// These errors share one shape: result 2, nothing on the output stream, and the message followed
// by the whole usage on the error stream. The rows for --geometry sit just outside each bound,
// such as 199 and 7681 for the width, next to trailing characters and numbers too large for an
// int.
TEST_F(CommonOptionsTest, UsageErrorsPrintMessageAndUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--bogus", "--help"}, "unknown option --bogus"},
      {{"--pidx"}, "unknown option --pidx"},
      {{"--pid", "1", "--cmdline=x"}, "unknown option --cmdline=x"},
      {{"--themex"}, "unknown option --themex"},
      {{"--"}, "unknown option --"},
      // A value that begins with "--" is an option of its own.
      {{"--pid", "--12"}, "unknown option --12"},
      {{"--geometry"}, "--geometry needs WxH"},
      {{"--geometry", "199x150"}, "invalid --geometry '199x150' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "200x4321"}, "invalid --geometry '200x4321' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "7681x150"}, "invalid --geometry '7681x150' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "200x149"}, "invalid --geometry '200x149' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "800x600px"},
       "invalid --geometry '800x600px' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "800x600 "}, "invalid --geometry '800x600 ' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "800"}, "invalid --geometry '800' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "800 x600"}, "invalid --geometry '800 x600' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "800X600"}, "invalid --geometry '800X600' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "-800x600"}, "invalid --geometry '-800x600' (want WxH, 200x150..7680x4320)"},
      {{"--geometry="}, "invalid --geometry '' (want WxH, 200x150..7680x4320)"},
      // 2^32 + 200 must not wrap round to 200.
      {{"--geometry", "4294967496x150"},
       "invalid --geometry '4294967496x150' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "800x99999999999999999999"},
       "invalid --geometry '800x99999999999999999999' (want WxH, 200x150..7680x4320)"},
      {{"--interval"}, "--interval needs seconds"},
      {{"--interval", "0"}, "invalid --interval '0' (must be a number > 0)"},
      {{"--interval", "-1"}, "invalid --interval '-1' (must be a number > 0)"},
      {{"--interval", "abc"}, "invalid --interval 'abc' (must be a number > 0)"},
      {{"--interval", "1s"}, "invalid --interval '1s' (must be a number > 0)"},
      {{"--interval", "1 "}, "invalid --interval '1 ' (must be a number > 0)"},
      {{"--interval="}, "invalid --interval '' (must be a number > 0)"},
      {{"--interval", ""}, "invalid --interval '' (must be a number > 0)"},
      {{"--interval", "nan"}, "invalid --interval 'nan' (must be a number > 0)"},
      // An endless period cannot become a deadline.
      {{"--interval", "inf"}, "invalid --interval 'inf' (must be a number > 0)"},
      {{"--interval", "1e999"}, "invalid --interval '1e999' (must be a number > 0)"},
      {{"--screenshot"}, "--screenshot needs a file"},
      {{"--screenshot="}, "--screenshot needs a file"},
      {{"--screenshot", ""}, "--screenshot needs a file"},
      {{"--logging"}, "--logging needs a file"},
      {{"--logging="}, "--logging needs a file"},
      {{"--render-mode"}, "--render-mode needs immediate|dirty|retained"},
      {{"--render-mode="}, "--render-mode needs immediate|dirty|retained"},
      {{"--render-mode", "fast"}, "invalid --render-mode 'fast' (want immediate|dirty|retained)"},
      {{"--render-mode=Dirty"}, "invalid --render-mode 'Dirty' (want immediate|dirty|retained)"},
      // The first error ends parsing: nothing after it is looked at.
      {{"--geometry", "1x1", "--help"}, "invalid --geometry '1x1' (want WxH, 200x150..7680x4320)"},
      {{"--bogus", "--theme"}, "unknown option --bogus"},
      {{"--bogus", "--theme", "nosuch"}, "unknown option --bogus"},
  };
  for (const Case& c : cases) {
    reset();
    Outcome o = parse(c.args);
    SCOPED_TRACE(join(c.args));
    EXPECT_EQ(o.result, 2);
    EXPECT_EQ(o.out, "");
    // An exact match of the whole stream, so a second message for a later argument would fail the
    // row too.
    EXPECT_EQ(o.err, "error: " + c.message + "\n" + usage_of(sparkrec_app()));
  }
}

// Support is checked before the value: a bare --logging gets the same refusal here as one with a
// file, not "needs a file". In the last row --file=a is accepted and the error names the second
// argument, so the app's own list decides what is known.
TEST_F(CommonOptionsTest, AppWithoutLogColumnsRefusesLoggingAndInterval) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--logging", "x.csv"}, "--logging not supported by this app"},
      {{"--logging"}, "--logging not supported by this app"},
      {{"--logging=x.csv"}, "--logging not supported by this app"},
      {{"--interval", "2"}, "--interval not supported by this app (logging is N/A, see README)"},
      {{"--interval"}, "--interval not supported by this app (logging is N/A, see README)"},
      {{"--file=a", "--pid=1"}, "unknown option --pid=1"},
  };
  for (const Case& c : cases) {
    reset();
    Outcome o = parse(c.args, viewer_app());
    SCOPED_TRACE(join(c.args));
    EXPECT_EQ(o.result, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "error: " + c.message + "\n" + usage_of(viewer_app()));
  }
  // The same empty column list must also shape the help text, which goes to the output stream with
  // result 1.
  Outcome help = parse({"--help"}, viewer_app());
  EXPECT_EQ(help.result, 1);
  EXPECT_EQ(help.out, usage_of(viewer_app()));
}

// The first request ends parsing: --version before --help prints the version alone, and --help
// hides the unknown option behind it. A --theme followed by a word that begins with "--" counts as
// having no name, so the list is printed and --bogus is not reached.
TEST_F(CommonOptionsTest, HelpVersionAndThemeListGoToOutput) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"--help"}, usage_of(sparkrec_app())},
      {{"-h"}, usage_of(sparkrec_app())},
      {{"--help", "--bogus"}, usage_of(sparkrec_app())},
      {{"--pid", "1", "--help"}, usage_of(sparkrec_app())},
      {{"--version"}, "sparkrec 1.0.0\n"},
      {{"--version", "--help"}, "sparkrec 1.0.0\n"},
      {{"--theme"}, theme_list_text()},
      {{"--theme", "--fullscreen"}, theme_list_text()},
      {{"--geometry", "800x600", "--theme", "--bogus"}, theme_list_text()},
  };
  for (const Case& c : cases) {
    reset();
    Outcome o = parse(c.args);
    SCOPED_TRACE(join(c.args));
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, "");
  }
}

// Here the list of themes takes the place of the usage text. Ids are matched with their case, so
// "Nord" fails. "--theme=" gives an empty name rather than asking for the list, and "-x" is taken
// as a name because a single dash does not start a new option.
TEST_F(CommonOptionsTest, UnknownThemePrintsListNotUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string name;
  } cases[] = {
      {{"--theme", "bogus"}, "bogus"},
      {{"--theme="}, ""},
      {{"--theme=Nord"}, "Nord"},
      {{"--theme", "-x"}, "-x"},
      {{"--theme", "nord", "--theme", "bogus"}, "bogus"},
  };
  for (const Case& c : cases) {
    reset();
    Outcome o = parse(c.args);
    SCOPED_TRACE(join(c.args));
    EXPECT_EQ(o.result, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "error: unknown theme '" + c.name + "'\n" + theme_list_text());
    EXPECT_EQ(o.options.theme(), nullptr);
    // Matters most in the last row: nord was valid when it was read, but the later error must not
    // leave it active.
    EXPECT_EQ(active_theme, nullptr);
  }
}

// The variable is a fallback read after the arguments, and an empty one counts as unset. Words
// behind --logic do not count as a command-line theme, so in that row nord from the environment
// applies.
TEST_F(CommonOptionsTest, ThemeFromEnvironmentOnlyWithoutCommandLineTheme) {
  struct Case {
    // Must not be null, since the trace label below appends it to a std::string. Use "" for a row
    // without a theme.
    const char* env;
    std::vector<std::string> args;
    int result;
    const char* theme;  // expected id, or null
  } cases[] = {
      {"nord", {}, 0, "nord"},
      {"nord", {"--theme", "dracula"}, 0, "dracula"},
      {"bogus", {"--theme", "dracula"}, 0, "dracula"},  // the variable is not even read
      {"", {}, 0, nullptr},
      {"nord", {"--logic", "run", "--theme", "bogus"}, 0, "nord"},
      {"bogus", {"--help"}, 1, nullptr},  // help is answered before the variable is read
  };
  for (const Case& c : cases) {
    reset();
    // Made inside the loop so that its scope is one row.
    ScopedEnv env("QUILLKIT_THEME", c.env);
    Outcome o = parse(c.args);
    SCOPED_TRACE(std::string("QUILLKIT_THEME=") + c.env + " " + join(c.args));
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.err, "");
    const Theme* expected = c.theme ? find_theme(c.theme) : nullptr;
    EXPECT_EQ(o.options.theme(), expected);
    EXPECT_EQ(active_theme, expected);
  }
}

// Valid arguments do not excuse a bad variable, not even in the scripted mode: "--logic run" ends
// the reading of arguments, but the environment is still consulted afterwards.
TEST_F(CommonOptionsTest, UnknownThemeInEnvironmentFailsEvenWithValidArguments) {
  // The first element spells out its type because bare braces give the compiler nothing to deduce
  // the list's element type from.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"--pid", "123"}, {"--logic", "run"}}) {
    reset();
    ScopedEnv env("QUILLKIT_THEME", "Solarized");
    Outcome o = parse(args);
    SCOPED_TRACE(join(args));
    EXPECT_EQ(o.result, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "error: unknown theme 'Solarized'\n" + theme_list_text());
    EXPECT_EQ(active_theme, nullptr);
  }
}

// Prerender implies retained mode and beats a named mode whichever comes first, while of two
// --render-mode options the later wins. "prerender" is also accepted as a mode name, although the
// error text does not offer it.
TEST_F(CommonOptionsTest, RenderModeOptions) {
  struct Case {
    std::vector<std::string> args;
    // In the rows that should set a mode this differs from after, so a parser that wrote nothing
    // would fail them.
    RenderMode before;
    RenderMode after;
  } cases[] = {
      {{}, RenderMode::Immediate, RenderMode::Immediate},  // left alone without an option
      {{}, RenderMode::Dirty, RenderMode::Dirty},
      {{"--render-mode", "immediate"}, RenderMode::Retained, RenderMode::Immediate},
      {{"--render-mode=dirty"}, RenderMode::Retained, RenderMode::Dirty},
      {{"--render-mode", "retained"}, RenderMode::Immediate, RenderMode::Retained},
      {{"--render-mode", "prerender"}, RenderMode::Immediate, RenderMode::Retained},
      {{"--prerender"}, RenderMode::Immediate, RenderMode::Retained},
      {{"--render-mode", "immediate", "--prerender"}, RenderMode::Dirty, RenderMode::Retained},
      {{"--prerender", "--render-mode", "immediate"}, RenderMode::Dirty, RenderMode::Retained},
      {{"--render-mode", "dirty", "--render-mode", "immediate"},
       RenderMode::Retained,
       RenderMode::Immediate},
      {{"--render-mode", "fast"}, RenderMode::Dirty, RenderMode::Dirty},  // error: untouched
  };
  for (const Case& c : cases) {
    reset();
    // Has to follow reset(), which would put the mode back to Retained.
    render_mode() = c.before;
    // The result is left unchecked because the last row is an error on purpose; what counts there
    // is that the mode stays Dirty.
    parse(c.args);
    SCOPED_TRACE(join(c.args));
    EXPECT_EQ(render_mode(), c.after);
  }
}

// The rounded look needs a theme: "1" without one changes nothing. With a theme it is on unless
// the variable is exactly "off" or "0"; "OFF" and the empty string leave it on.
TEST_F(CommonOptionsTest, RoundedStyleFollowsThemeAndEnvironment) {
  struct Case {
    std::vector<std::string> args;
    const char* rounded;  // QUILLKIT_ROUNDED, or null for unset
    bool enabled;
    // In these rows the dark themes give 0.45, which is also the start value, and the light ones
    // 0.18. Switched off, github-light stays at 0.45 and at the start background, so a disabled
    // look takes nothing from the theme.
    double shadow_alpha;
    Rgb background;
  } cases[] = {
      {{"--theme", "dracula"}, nullptr, true, 0.45, {0x28, 0x2A, 0x36}},
      {{"--theme", "dracula"}, "1", true, 0.45, {0x28, 0x2A, 0x36}},
      {{"--theme", "github-light"}, nullptr, true, 0.18, {0xFF, 0xFF, 0xFF}},
      {{"--theme", "github-light"}, "1", true, 0.18, {0xFF, 0xFF, 0xFF}},
      {{"--theme", "nord"}, "", true, 0.45, {0x2E, 0x34, 0x40}},
      {{"--theme", "solarized-light"}, "OFF", true, 0.18, {0xFD, 0xF6, 0xE3}},
      {{"--theme", "dracula"}, "off", false, 0.45, {13, 17, 23}},
      {{"--theme", "github-light"}, "0", false, 0.45, {13, 17, 23}},
      {{}, nullptr, false, 0.45, {13, 17, 23}},
      {{}, "1", false, 0.45, {13, 17, 23}},
  };
  for (const Case& c : cases) {
    reset();
    ScopedEnv env("QUILLKIT_ROUNDED", c.rounded);
    // Ends the test at once, because the style says nothing useful after a failed parse.
    ASSERT_EQ(parse(c.args).result, 0);
    RoundedStyle expected;  // the start values; a theme changes only these three
    expected.enabled = c.enabled;
    expected.shadow_alpha = c.shadow_alpha;
    expected.background = c.background;
    SCOPED_TRACE(join(c.args) + "QUILLKIT_ROUNDED=" + (c.rounded ? c.rounded : "(unset)"));
    EXPECT_EQ(describe(rounded_style), describe(expected));
    // The query other code can use must agree with the field it stands for.
    EXPECT_EQ(rounded_look_active(), c.enabled);
  }
}

// A theme from the variable must reach the rounded style just as one from the command line does.
// github-light is a telling choice, since its shadow alpha differs from the start value of 0.45.
TEST_F(CommonOptionsTest, RoundedStyleFromEnvironmentTheme) {
  ScopedEnv env("QUILLKIT_THEME", "github-light");
  ASSERT_EQ(parse({}).result, 0);
  EXPECT_TRUE(rounded_style.enabled);
  EXPECT_EQ(rounded_style.shadow_alpha, 0.18);
  // The extra parentheses keep the macro from splitting the braces at their commas.
  EXPECT_EQ(rounded_style.background, (Rgb{0xFF, 0xFF, 0xFF}));
}

TEST_F(CommonOptionsTest, ApplyRoundedStyleSetsEveryField) {
  // Start from values no theme sets, so a field the function forgets shows up.
  RoundedStyle scrambled{false, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, {1, 2, 3}};
  // Calls the function directly, without the parser, so these values are what it finds. Ten
  // numbers lie between the flag and the colour, one for each field that describe() prints there.
  rounded_style = scrambled;
  apply_rounded_style(find_theme("tokyo-night"));
  // The start values serve as the expectation: the theme must restore the nines to them and add
  // its own background. The alpha stays at the default, as with the other dark themes.
  RoundedStyle expected;
  expected.enabled = true;
  expected.background = {0x1A, 0x1B, 0x26};
  EXPECT_EQ(describe(rounded_style), describe(expected));

  // Scrambled again because the first call has overwritten the style. A null theme must leave it
  // untouched, neither filling in the start values nor setting the flag.
  rounded_style = scrambled;
  apply_rounded_style(nullptr);
  EXPECT_EQ(describe(rounded_style), describe(scrambled));
}
