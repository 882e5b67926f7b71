#include "app/window_record_fields.h"

#include "app/window_field_numbers.h"
#include "frame/option_text.h"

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

bool read_record_fields(const RecordFields& trimmed, RecordingSettings& settings) {
  // Read whole, as the console reads its options: "0.2abc" and "5abc" are out of bounds.
  if (!trimmed.interval.empty() && !parse_seconds(trimmed.interval, settings.interval))
    return false;
  if (!trimmed.samples.empty()) {
    if (!field_count(trimmed.samples, settings.count)) return false;
    settings.count_text = trimmed.samples;
    settings.count_given = true;
  }
  if (!trimmed.command.empty()) settings.command = trimmed.command;
  field_process_id(trimmed.pid, settings.pid);
  settings.until_exit = records_to_the_end(trimmed);
  return true;
}

bool within_gui_bounds(const RecordingSettings& settings) {
  const double interval = settings.interval;
  // Written so that a NaN interval fails every comparison and so the check.
  const bool period_within = interval >= gui_least_interval && interval <= gui_most_interval;
  if (settings.until_exit) return period_within;
  const int samples = settings.count;
  return period_within && samples >= gui_least_samples && samples <= gui_most_samples &&
         samples * interval <= gui_most_seconds;
}

RunResult gui_bounds_result() {
  RunResult result;
  result.lines.push_back(gui_bounds_line);
  result.exit_code = 2;
  return result;
}

bool pid_field_usable(const RecordFields& trimmed, const RecordingSettings& settings) {
  return !trimmed.command.empty() || trimmed.pid.empty() || settings.pid > 0;
}

RunResult gui_pid_result() {
  RunResult result;
  result.lines.push_back(gui_pid_line);
  result.exit_code = 2;
  return result;
}
