// The command-line grammar every app of the toolkit shares. parse_common_options takes the
// toolkit's own options, passes every other argument through to the app in `app_args`, picks the
// theme and writes the look settings.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "frame/themes.h"

struct CommonOptions {
  // The theme chosen is held once, as the active theme (frame/themes.h), which the parser sets.
  const Theme* theme() const { return active_theme; }
  int32_t width = 0;             // 0: not given
  int32_t height = 0;
  bool fullscreen = false;
  std::string screenshot_path;   // empty: no screenshot
  int32_t verbosity = 0;         // 1 --verbose, -1 --quiet
  std::string logging_path;      // empty: no log
  double interval = 5.0;         // logging period, seconds
  std::string render_mode_name;  // exactly as typed
  bool prerender = false;
  std::vector<std::string> app_args;
};

// The one record of the process, filled once by program entry.
extern CommonOptions common_options;

struct AppInfo {
  const char* name;
  const char* version;
  const char* usage;                      // lines about the app's own options; may be empty
  std::vector<std::string> option_names;  // an entry ending in '=' accepts any argument it prefixes
  std::vector<std::string> log_columns;   // empty: no --logging or --interval
  // What --interval does in this app, in the usage's second column, lines after the first
  // indented to it; null: the logging interval alone.
  const char* interval_usage = nullptr;
};

// 0: go on; 1: help, version or theme list printed (exit 0); 2: usage error printed (exit 2).
// `out` and `err` stand for standard output and standard error.
int parse_common_options(int argc, char** argv, const AppInfo& app, CommonOptions& options,
                         FILE* out = stdout, FILE* err = stderr);

std::string common_usage_text(const char* app_name, const char* app_usage,
                              const std::vector<std::string>& log_columns,
                              const char* interval_usage = nullptr);

// Switches the rounded look on for a theme, unless there is none or QUILLKIT_ROUNDED is "0"/"off".
void apply_rounded_style(const Theme* theme);
