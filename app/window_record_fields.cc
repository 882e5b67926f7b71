#include "app/window_record_fields.h"

#include <utility>

#include "app/window_field_numbers.h"

std::string trim_whitespace(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return std::string();
  const size_t last = text.find_last_not_of(blanks);
  return std::string(text.substr(first, last + 1 - first));
}

RecordFields trim_record_fields(const RecordFields& typed) {
  return {trim_whitespace(typed.pid), trim_whitespace(typed.command),
          trim_whitespace(typed.interval), trim_whitespace(typed.samples)};
}

bool records_to_the_end(const RecordFields& trimmed) {
  return !trimmed.command.empty() && trimmed.samples.empty();
}

bool within_gui_bounds(const RecordFields& trimmed) {
  if (trimmed.interval.empty() && trimmed.samples.empty()) return true;
  double interval = 0.5;
  int samples = 20;
  // Read whole, as the console reads its options: "0.2abc" and "5abc" are out of bounds.
  if (!trimmed.interval.empty() && !field_seconds(trimmed.interval, interval)) return false;
  if (records_to_the_end(trimmed)) return interval >= 0.05 && interval <= 2.0;
  if (!trimmed.samples.empty() && !field_count(trimmed.samples, samples)) return false;
  // Written so that a NaN interval fails every comparison and so the check.
  return interval >= 0.05 && interval <= 2.0 && samples >= 1 && samples <= 60 &&
         samples * interval <= 10.0;
}

RunResult gui_bounds_result() {
  RunResult result;
  result.lines.push_back(gui_bounds_line);
  result.exit_code = 2;
  return result;
}

bool pid_field_usable(const RecordFields& trimmed) {
  return !trimmed.command.empty() || trimmed.pid.empty() || field_process_id(trimmed.pid);
}

RunResult gui_pid_result() {
  RunResult result;
  result.lines.push_back(gui_pid_line);
  result.exit_code = 2;
  return result;
}

std::vector<std::string> record_arguments(const RecordFields& trimmed) {
  std::vector<std::string> args;
  const std::pair<const char*, const std::string*> pairs[] = {
      {"--pid", &trimmed.pid},
      {"--cmd", &trimmed.command},
      {"--interval", &trimmed.interval},
      {"--samples", &trimmed.samples},
  };
  for (const auto& [option, text] : pairs) {
    if (text->empty()) continue;
    args.push_back(option);
    args.push_back(*text);
  }
  if (records_to_the_end(trimmed)) args.push_back("--until-exit");
  return args;
}
