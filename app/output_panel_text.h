// The texts the output panel puts into its three widgets (report view, status line, summary
// line) after a recorder action, computed from the action's RunResult without touching a
// widget. The window's show_run_result, show_summary_line and example action copy them in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "recorder/run_result.h"

// A summary taken from the report is cut to this many bytes; a diagnostic line never is.
constexpr size_t summary_line_limit = 110;

struct PanelTexts {
  std::string report;   // report view
  std::string status;   // status line
  std::string summary;  // summary line
};

// The last line of the sanitised report that is not empty, without its LF, cut to
// summary_line_limit bytes; empty when the report has no such line.
std::string report_summary_line(const RunResult& result);

// The most of a report the view holds: its end, the lines from the first that begins within the
// last this many bytes. A long recording's sample lines run to megabytes, which every redraw
// would wrap again; the console has them all.
constexpr size_t report_view_bytes = 128 * 1024;

// `text` without its first lines while it is longer than `most` bytes: from the first line that
// begins within its last `most` bytes (a line longer than that is kept whole).
void keep_last_lines(std::string& text, size_t most);

// `text` cut to max_length bytes when the view has a positive limit smaller than the text.
std::string fit_to_max_length(std::string text, int max_length);

// For a recorder run: the sanitised report followed by each sanitised diagnostic with an LF
// (fitted to max_length), the sanitised status, and as summary the last diagnostic in full or,
// without diagnostics, the report's summary line.
PanelTexts run_result_panel_texts(const RunResult& result, std::string_view status, int max_length);

// For the example recording: the sanitised report fitted to max_length, the status exactly as
// given, and the report's summary line.
PanelTexts example_panel_texts(const RunResult& result, std::string_view status, int max_length);
