// The output panel: the report view, the status line and the summary line of the main window,
// filled from a recorder action's RunResult. The texts come from output_panel_text; these
// functions copy them into the widgets. None of them redraws: the caller does.
#pragma once

#include <string>
#include <string_view>

#include "app/output_panel_text.h"
#include "recorder/run_result.h"

struct Label;

// Echoes `result` on the console first, as the console mode prints it, then shows the sanitised
// report and diagnostics (their end when they do not fit: the header and the sparklines, see
// TextView::show_last_lines), the sanitised `status` in the status line, and the summary.
void show_run_result(const RunResult& result, std::string_view status);

// The summary line alone: the last line of the sanitised report that has text, cut to 110 bytes.
void show_summary_line(const RunResult& result);

// The status or summary line's text, shown as it is, its selection cleared.
void set_panel_line(Label* label, std::string text);

// Puts computed texts into the three widgets: the report (cut to the view's max_length) from its
// first line with the caret at the start, or its last lines when it does not fit; both lines
// with their selection cleared.
void show_panel_texts(const PanelTexts& texts);
