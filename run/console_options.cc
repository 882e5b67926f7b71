/*
 * Walks a console run's arguments once, sorting them into options used here and words collected in
 * handed_on, and answers true when the run must stop. A bad option ends the walk through fail with
 * args and pass still as the caller gave them. Once the walk has accepted the whole list, args is
 * replaced, and only then are help or version answered and the log opened, in that order, so a run
 * that prints help leaves the log alone.
 */
#include "run/console_options.h"

#include "frame/format_message.h"
#include "frame/option_text.h"
#include "run/console_log.h"
#include "run/recorder_usage.h"

static const char* const window_options[] = {"--theme", "--geometry", "--fullscreen",
                                             "--screenshot"};

// The window option `arg` is or begins with (immediately followed by '='), or null.
static const char* window_option_name(const std::string& arg) {
  for (const char* name : window_options)
    if (is_option(arg, name)) return name;
  return nullptr;
}

// The console pass also refuses periods above 1e308.
static bool valid_interval(const std::string& value, double& seconds) {
  double parsed = 0;
  if (!parse_seconds(value, parsed) || parsed > 1e308) return false;
  seconds = parsed;
  return true;
}

// Its true is the parser's own stop answer, so a refusal is one return statement.
static bool fail(RunResult& result, std::string line) {
  result.lines.push_back(std::move(line));
  result.exit_code = 2;
  return true;
}

static void append_console_help(std::string& text) {
  append_recorder_usage(text);
  text += "common console options:\n";
  text += "  --help                 show this help and exit 0\n";
  text += "  --version              print app name + version and exit 0\n";
  text +=
      "  --logging FILE.csv     CSV log, append (header " + std::string(console_log_header) + ")\n";
  text += "  --interval SECONDS     logging sample interval (default 5, must be > 0)\n";
  text += "  --verbose / --quiet    common-option diagnostics\n";
}

bool parse_console_options(std::vector<std::string>& args, RunResult& result) {
  ConsolePass pass;
  return parse_console_options(args, result, pass);
}

bool parse_console_options(std::vector<std::string>& args, RunResult& result, ConsolePass& pass) {
  bool help_asked = false;
  for (const std::string& arg : args)
    if (arg == "--help" || arg == "-h" || arg == "--version") help_asked = true;

  std::string logging_path;
  double interval = 5.0;
  int verbosity = 0;
  std::optional<double> sample_interval;
  std::vector<std::string> handed_on;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A word already taken as a value is not looked at here: `--logging --theme` names a log file
    // `--theme`.
    if (const char* name = window_option_name(arg)) {
      return fail(result,
                  format_message(
                      "sparkrec: error: console-only app: GUI option %s is not supported", name));
    }
    if (is_option(arg, "--logging")) {
      std::string value;
      // The bare option is 9 characters long, so `--logging=a.csv` yields `a.csv` from position
      // 10, and `--logging=` yields an empty value, refused below like a missing one.
      if (arg.size() > 9) {
        value = arg.substr(10);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      }
      if (value.empty()) return fail(result, "sparkrec: error: --logging needs a file");
      logging_path = value;
      continue;
    }
    if (is_option(arg, "--interval")) {
      bool equals_form = arg.size() > 10;
      std::string value;
      if (equals_form) {
        value = arg.substr(11);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        return fail(result, "sparkrec: error: --interval needs a value (seconds > 0)");
      }
      if (!valid_interval(value, interval)) {
        return fail(result,
                    format_message("sparkrec: error: invalid --interval '%s' (want seconds > 0)",
                                   quotable(value).c_str()));
      }
      // After `--interval 2 --interval=9`, interval is 9 but sample_interval stays 2, with the
      // pair `--interval 2` handed on.
      if (!equals_form) {
        // The pair stays in the list, where the recorder's options take their turns, and its
        // value goes on as read.
        handed_on.push_back(arg);
        handed_on.push_back(value);
        sample_interval = interval;
      }
      continue;
    }
    if (arg == "--verbose") {
      verbosity = 1;
      continue;
    }
    if (arg == "--quiet") {
      verbosity = -1;
      continue;
    }
    handed_on.push_back(arg);
  }
  args = std::move(handed_on);
  pass.verbosity = verbosity;
  pass.sample_interval = sample_interval;

  // help_asked came from the raw list, so this looks again at what was left: in `--logging --help`
  // the word was a file name, and the run goes on. The first one found decides between help and
  // version.
  if (help_asked) {
    for (const std::string& arg : args) {
      if (arg == "--version") {
        result.text += "sparkrec 1.0.0\n";
        return true;
      }
      if (arg == "--help" || arg == "-h") {
        append_console_help(result.text);
        return true;
      }
    }
  }

  // A false answer has already put its error in result, so there is nothing to add before
  // stopping.
  if (!logging_path.empty() && !console_log_record_run(logging_path, result)) return true;

  if (verbosity == 1) {
    result.lines.push_back(
        format_message("sparkrec: console options: logging=%s interval=%gs verbosity=1",
                       logging_path.empty() ? "off" : logging_path.c_str(), interval));
  }
  return false;
}
