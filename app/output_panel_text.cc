/*
 * Builds the panel's strings from a RunResult without keeping any state. Recorder text is
 * sanitised before it is measured or cut, so the byte limits count what is displayed, not what was
 * recorded. A recorder run and the example share the same helpers, but only the run appends
 * diagnostics and sanitises its status.
 */
#include "app/output_panel_text.h"

#include <algorithm>
#include <utility>

#include "app/display_sanitiser.h"

std::string report_summary_line(const RunResult& result) {
  const std::string shown = sanitize_for_display(result.text);
  const size_t last = shown.find_last_not_of('\n');
  // With "a\nbc\n\n", last is 3, the line feed before it is at 1 and first is 2, giving "bc".
  if (last == std::string::npos) return std::string();
  const size_t line_feed = shown.rfind('\n', last);
  const size_t first = line_feed == std::string::npos ? 0 : line_feed + 1;
  return shown.substr(first, std::min(last + 1 - first, summary_line_limit));
}

std::string fit_to_max_length(std::string text, int max_length) {
  // A limit of 0 or less means no limit; without the first test, 0 would empty the text.
  if (max_length > 0 && static_cast<size_t>(max_length) < text.size()) text.resize(max_length);
  return text;
}

PanelTexts run_result_panel_texts(const RunResult& result, std::string_view status,
                                  int max_length) {
  std::string body = sanitize_for_display(result.text);
  for (const std::string& line : result.lines) {
    body += sanitize_for_display(line);
    body += '\n';
  }
  PanelTexts texts;
  texts.report = fit_to_max_length(std::move(body), max_length);
  texts.status = sanitize_for_display(status);
  texts.summary = result.lines.empty() ? report_summary_line(result)
                                       : sanitize_for_display(result.lines.back());
  return texts;
}

PanelTexts example_panel_texts(const RunResult& result, std::string_view status, int max_length) {
  PanelTexts texts;
  texts.report = fit_to_max_length(sanitize_for_display(result.text), max_length);
  texts.status = std::string(status);
  texts.summary = report_summary_line(result);
  return texts;
}
