// The shared argument loop. Arguments are taken left to right and the first matching rule wins:
// the toolkit's own options fill the record, anything else is handed on to the app in order.
// Errors print "error: " + message + the whole usage text and end parsing at once; a rejected
// theme name prints the theme list instead of the usage text.
#include "frame/common_options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "frame/look_settings.h"
#include "frame/option_text.h"

CommonOptions common_options;

namespace {

// Like scanning "%dx%d%c" and wanting exactly two numbers (blanks and a sign before each number
// are fine, anything after the second is not), but an out-of-range number is rejected instead of
// wrapping: "4294967496x150" must not come out as 200x150.
bool parse_geometry(const std::string& value, int32_t& width, int32_t& height) {
  const char* p = value.c_str();
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so a stale ERANGE would reject
  // a good number. It is cleared again before the second call.
  errno = 0;
  long w = std::strtol(p, &end, 10);
  if (end == p || errno == ERANGE || *end != 'x') return false;
  p = end + 1;
  errno = 0;
  long h = std::strtol(p, &end, 10);
  if (end == p || errno == ERANGE || *end != '\0') return false;
  // The ranges are tested on the long values, before narrowing: where long has 64 bits, 4294967496
  // is 2^32 + 200 and would become a valid 200 as an int32_t. A rejected value leaves width and
  // height as they were.
  if (w < 200 || w > 7680 || h < 150 || h > 4320) return false;
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
  return true;
}

bool is_render_mode_word(const std::string& word) {
  return word == "immediate" || word == "dirty" || word == "retained" || word == "prerender";
}

struct Parser {
  int argc;
  char** argv;
  const AppInfo& app;
  CommonOptions& options;
  FILE* out;
  FILE* err;
  int next = 1;  // index of the next unconsumed argument
  const Theme* theme = nullptr;  // chosen by this parse

  const char* app_name() const { return app.name ? app.name : ""; }
  const char* app_usage() const { return app.usage ? app.usage : ""; }
  std::string usage_text() const {
    return common_usage_text(app_name(), app_usage(), app.log_columns, app.interval_usage);
  }

  int usage_error(const std::string& message) {
    std::string usage = usage_text();
    std::fprintf(err, "error: %s\n%s", message.c_str(), usage.c_str());
    return 2;
  }

  int unknown_theme(const std::string& name) {
    std::fprintf(err, "error: unknown theme '%s'\n", name.c_str());
    std::fputs(theme_list_text().c_str(), err);
    return 2;
  }

  // After "=" if there is one (possibly empty), else the next argument whatever it looks like.
  bool take_value(std::string_view arg, std::string& value) {
    // Only the first '=' splits: --logging=a=b.csv gives a=b.csv. An empty result still counts as
    // a value here; callers that need text test for it.
    size_t eq = arg.find('=');
    if (eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      return true;
    }
    if (next < argc) {
      value = argv[next++];
      return true;
    }
    return false;
  }

  // Looks the name up and makes it the active theme; -1 on success, else the result to return.
  int select_theme(const std::string& name) {
    theme = find_theme(name);
    active_theme = theme;
    return theme ? -1 : unknown_theme(name);
  }

  bool is_app_option(std::string_view arg) const {
    for (const std::string& name : app.option_names) {
      if (arg == name) return true;
      // An entry `--size=` accepts --size=3 but not a bare --size, which needs an entry of its
      // own. back() on an empty string is undefined, hence the empty test first.
      if (!name.empty() && name.back() == '=' && starts_with(arg, name)) return true;
    }
    return false;
  }

  // -1: handled, go on; otherwise the result of the whole parse.
  int handle(std::string_view arg) {
    std::string value;
    if (arg == "--help" || arg == "-h") {
      std::string usage = usage_text();
      std::fprintf(out, "%s", usage.c_str());
      return 1;
    }
    if (arg == "--version") {
      std::fprintf(out, "%s %s\n", app_name(), app.version ? app.version : "");
      return 1;
    }
    if (is_option(arg, "--theme")) {
      if (arg != "--theme") return select_theme(std::string(arg.substr(8)));
      if (next >= argc || starts_with(argv[next], "--")) {
        std::fputs(theme_list_text().c_str(), out);
        return 1;
      }
      return select_theme(argv[next++]);
    }
    if (is_option(arg, "--geometry")) {
      if (!take_value(arg, value)) return usage_error("--geometry needs WxH");
      if (!parse_geometry(value, options.width, options.height))
        return usage_error("invalid --geometry '" + value + "' (want WxH, 200x150..7680x4320)");
      return -1;
    }
    if (arg == "--fullscreen") {
      options.fullscreen = true;
      return -1;
    }
    if (is_option(arg, "--screenshot")) {
      if (!take_value(arg, value) || value.empty()) return usage_error("--screenshot needs a file");
      options.screenshot_path = value;
      return -1;
    }
    if (arg == "--verbose") {
      options.verbosity = 1;
      return -1;
    }
    if (arg == "--quiet") {
      options.verbosity = -1;
      return -1;
    }
    if (is_option(arg, "--logging")) {
      if (app.log_columns.empty()) return usage_error("--logging not supported by this app");
      if (!take_value(arg, value) || value.empty()) return usage_error("--logging needs a file");
      options.logging_path = value;
      return -1;
    }
    if (is_option(arg, "--interval")) {
      if (app.log_columns.empty())
        return usage_error("--interval not supported by this app (logging is N/A, see README)");
      if (!take_value(arg, value)) return usage_error("--interval needs seconds");
      if (!parse_seconds(value, options.interval))
        return usage_error("invalid --interval '" + value + "' (must be a number > 0)");
      return -1;
    }
    if (arg == "--prerender") {
      options.prerender = true;
      return -1;
    }
    if (is_option(arg, "--render-mode")) {
      if (!take_value(arg, value) || value.empty())
        return usage_error("--render-mode needs immediate|dirty|retained");
      if (!is_render_mode_word(value))
        return usage_error("invalid --render-mode '" + value + "' (want immediate|dirty|retained)");
      options.render_mode_name = value;
      return -1;
    }
    if (starts_with(arg, "--") && !is_app_option(arg))
      return usage_error("unknown option " + std::string(arg));
    options.app_args.emplace_back(arg);
    return -1;
  }

  // Environment theme, render mode, rounded look.
  int finish() {
    if (theme == nullptr) {
      const char* env = std::getenv("QUILLKIT_THEME");
      if (env != nullptr && env[0] != '\0') {
        int result = select_theme(env);
        if (result != -1) return result;
      }
    }
    if (!options.render_mode_name.empty())
      render_mode() = render_mode_from_word(options.render_mode_name.c_str());
    if (options.prerender || options.render_mode_name == "prerender")
      render_mode() = RenderMode::Retained;
    apply_rounded_style(theme);
    return 0;
  }

  int run() {
    while (next < argc) {
      std::string_view arg = argv[next];
      // Recognised only where an option is expected: in --screenshot --logic the word is consumed
      // as the file name. The word itself is forwarded too, and finish still runs afterwards.
      if (arg == "--logic") {
        // From here on everything belongs to the scripted mode, verbatim.
        while (next < argc) options.app_args.emplace_back(argv[next++]);
        break;
      }
      // Advanced before handle runs, so take_value and --theme find the following argument at
      // `next`.
      ++next;
      int result = handle(arg);
      if (result != -1) return result;
    }
    return finish();
  }
};

}  // namespace

int parse_common_options(int argc, char** argv, const AppInfo& app, CommonOptions& options,
                         FILE* out, FILE* err) {
  Parser parser{argc, argv, app, options, out, err};
  return parser.run();
}

std::string common_usage_text(const char* app_name, const char* app_usage,
                              const std::vector<std::string>& log_columns,
                              const char* interval_usage) {
  std::string text = "usage: ";
  text += app_name ? app_name : "";
  text += " [common options] [app options]\n";
  if (app_usage != nullptr && app_usage[0] != '\0') {
    text += app_usage;
    text += '\n';
  }
  text +=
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
      "  --prerender            retained + warm caches on first frame\n";
  if (log_columns.empty()) {
    text +=
        "  --logging/--interval   not supported by this app: one-shot file/content\n"
        "operation, no sampled state (see README)\n";
  } else {
    text += "  --logging FILE.csv     CSV log (append; header timestamp,app,event";
    for (const std::string& column : log_columns) text += "," + column;
    text += ")\n  --interval SECONDS     ";
    text += interval_usage ? interval_usage : "logging sample interval (default 5, must be > 0)";
    text += '\n';
  }
  return text;
}

void apply_rounded_style(const Theme* theme) {
  if (theme == nullptr) return;
  const char* env = std::getenv("QUILLKIT_ROUNDED");
  // Both early returns leave rounded_style untouched instead of switching it off. Other values of
  // the variable, including an empty one, keep the look on.
  if (env != nullptr && (std::strcmp(env, "0") == 0 || std::strcmp(env, "off") == 0)) return;
  rounded_style.enabled = true;
  rounded_style.large_factor = 1.1;
  rounded_style.small_factor = 0.5;
  rounded_style.text_pad_factor = 0.9;
  rounded_style.radius_base = 16;
  rounded_style.soft_border_width = 1;
  rounded_style.shadow_offset = 6;
  rounded_style.shadow_blur = 16;
  rounded_style.shadow_alpha = theme->dark ? 0.45 : 0.18;
  rounded_style.highlight = 0.07;
  rounded_style.shade = 0.05;
  const PaletteColour& bg = theme->palette.background;
  rounded_style.background = Rgb{bg.red, bg.green, bg.blue};
}
