/*
 * Turns a log into a string with one letter per line, by comparing each complete line with the
 * header and two row patterns. An empty log gives an empty shape.
 */
#include "tests/support/event_log_rows.h"

#include <algorithm>
#include <regex>

#include "tests/support/text_lines.h"

namespace {

const std::string header = "timestamp,app,event,process_count,procs_running";
// At least one process is required, while procs_running may be 0. regex_match must cover the whole
// line, so an extra field gives '?'.
const std::regex sample_row(timestamp_pattern + R"(,sparkrec,sample,[1-9]\d*,\d+)");
const std::regex shutdown_row(timestamp_pattern + ",sparkrec,shutdown,,");

}  // namespace

std::string event_log_shape(const std::string& text) {
  std::string shape;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      shape += '?';  // cut short: even a prefix that looks like a row is torn
      break;
    }
    const std::string line = text.substr(start, end - start);
    if (line == header)
      shape += 'H';
    else if (std::regex_match(line, sample_row))
      shape += 's';
    else if (std::regex_match(line, shutdown_row))
      shape += 'S';
    else
      shape += '?';
    start = end + 1;
  }
  return shape;
}

int rows_of(const std::string& shape, char row) {
  // For "HsssS" and 's' this is 3.
  return static_cast<int>(std::count(shape.begin(), shape.end(), row));
}
