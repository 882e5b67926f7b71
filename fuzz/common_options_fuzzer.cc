// Fuzzes parse_common_options with this program's own app description.
//
// Input: the pieces between NUL bytes form argv. The first piece is argv[0], which the parser
// skips, so it carries the environment instead: empty, QUILLKIT_THEME is unset; otherwise it is
// the value of QUILLKIT_THEME. A first piece starting with '!' (the rest being the variable's
// value) parses for an app without log columns, where --logging and --interval are refused.
//
// Everything the parser prints goes to /dev/null. It writes process-wide state besides the record
// it is given: active_theme, the render mode and the rounded-look settings. Each run gets a fresh
// CommonOptions, and those three are put back to their start-up values afterwards, together with
// the environment, so that runs do not depend on each other.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/sparkrec_app.h"
#include "frame/common_options.h"
#include "frame/look_settings.h"
#include "frame/themes.h"
#include "fuzz/fuzz_support.h"

namespace {

const AppInfo plain_app = {"viewer", "0.3", "", {"--file="}, {}};

FILE* null_out = nullptr;
FILE* null_err = nullptr;
RenderMode start_render_mode = RenderMode::Retained;

// putenv keeps this very buffer in the environment, so setting the variable on every run does
// not pile up copies of its values.
char theme_variable[320];

void set_theme_variable(const std::string& value) {
  if (value.empty()) return;
  std::snprintf(theme_variable, sizeof theme_variable, "QUILLKIT_THEME=%s", value.c_str());
  putenv(theme_variable);
}

bool is_render_mode_word(const std::string& word) {
  return word == "immediate" || word == "dirty" || word == "retained" || word == "prerender";
}

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool is_app_option(const AppInfo& app, const std::string& arg) {
  for (const std::string& name : app.option_names) {
    if (arg == name) return true;
    if (!name.empty() && name.back() == '=' && starts_with(arg, name)) return true;
  }
  return false;
}

bool in_theme_table(const Theme* theme) {
  return theme >= theme_table && theme < theme_table + theme_count;
}

void check_outcome(int result, const AppInfo& app, const CommonOptions& options,
                   const std::vector<std::string>& given) {
  FUZZ_CHECK(result == 0 || result == 1 || result == 2);
  FUZZ_CHECK(options.theme() == active_theme);
  FUZZ_CHECK(options.theme() == nullptr || in_theme_table(options.theme()));
  FUZZ_CHECK((options.width == 0 && options.height == 0) ||
             (options.width >= 200 && options.width <= 7680 && options.height >= 150 &&
              options.height <= 4320));
  FUZZ_CHECK(options.interval > 0 && std::isfinite(options.interval));
  FUZZ_CHECK(options.render_mode_name.empty() || is_render_mode_word(options.render_mode_name));
  FUZZ_CHECK(options.verbosity >= -1 && options.verbosity <= 1);
  FUZZ_CHECK(app.log_columns.empty() ? options.logging_path.empty() : true);
  FUZZ_CHECK(options.app_args.size() <= given.size());
  FUZZ_CHECK(is_subsequence(options.app_args, given));
  if (result != 0) return;

  // Before --logic only app options and their values are handed on; from it on, everything.
  for (const std::string& arg : options.app_args) {
    if (arg == "--logic") break;
    FUZZ_CHECK(!starts_with(arg, "--") || is_app_option(app, arg));
  }
  FUZZ_CHECK(rounded_style.enabled == (options.theme() != nullptr));
  if (options.prerender || options.render_mode_name == "prerender" ||
      options.render_mode_name == "retained")
    FUZZ_CHECK(render_mode() == RenderMode::Retained);
  else if (options.render_mode_name == "immediate")
    FUZZ_CHECK(render_mode() == RenderMode::Immediate);
  else if (options.render_mode_name == "dirty")
    FUZZ_CHECK(render_mode() == RenderMode::Dirty);
  else
    FUZZ_CHECK(render_mode() == start_render_mode);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  unsetenv("QUILLKIT_THEME");
  unsetenv("QUILLKIT_ROUNDED");
  unsetenv("QUILLKIT_RENDER_MODE");
  null_out = std::fopen("/dev/null", "w");
  null_err = std::fopen("/dev/null", "w");
  if (null_out == nullptr || null_err == nullptr) std::abort();
  start_render_mode = render_mode();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces = split_at_nul(data, size);
  if (pieces.empty()) pieces.emplace_back();

  std::string environment = pieces[0];
  const AppInfo* app = &sparkrec_app;
  if (!environment.empty() && environment[0] == '!') {
    app = &plain_app;
    environment.erase(0, 1);
  }
  set_theme_variable(environment);

  std::vector<char*> argv;
  for (std::string& piece : pieces) argv.push_back(piece.data());
  argv.push_back(nullptr);
  const std::vector<std::string> given(pieces.begin() + 1, pieces.end());

  CommonOptions options;
  int result = parse_common_options(static_cast<int>(pieces.size()), argv.data(), *app, options,
                                    null_out, null_err);
  check_outcome(result, *app, options, given);

  active_theme = nullptr;
  rounded_style = RoundedStyle{};
  render_mode() = start_render_mode;
  unsetenv("QUILLKIT_THEME");
  return 0;
}
