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

void keep_last_lines(std::string& text, size_t most) {
  if (text.size() <= most) return;
  const size_t line_feed = text.find('\n', text.size() - most - 1);
  if (line_feed == std::string::npos || line_feed + 1 >= text.size()) {
    // One line longer than that, with its line feed or without: it stays.
    const size_t start = text.rfind('\n', text.size() >= 2 ? text.size() - 2 : 0);
    if (start != std::string::npos && start + 1 < text.size()) text.erase(0, start + 1);
    return;
  }
  text.erase(0, line_feed + 1);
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
