/*
 * Splits, counts and searches text by its LF line ends, and builds the regular expression of a
 * console report. The functions keep no state and work on bytes; code_points tells UTF-8
 * characters apart.
 */
#include "tests/support/text_lines.h"

#include <algorithm>
#include <regex>
#include <sstream>

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int count_lines_starting(const std::string& text, const std::string& prefix) {
  int count = 0;
  for (size_t at = 0; at < text.size();) {
    if (text.compare(at, prefix.size(), prefix) == 0) ++count;
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return count;
}

bool matches(const std::string& line, const std::string& pattern) {
  return std::regex_match(line, std::regex(pattern));
}

int code_points(const std::string& text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are left out, so E2 96 81 adds 1.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string line_starting(const std::string& text, const std::string& prefix) {
  size_t at = text.rfind("\n" + prefix);
  // The search needs an LF before the prefix and so cannot see the first line; that one is tested
  // when no later line matched.
  at = at == std::string::npos ? (text.compare(0, prefix.size(), prefix) == 0 ? 0 : at) : at + 1;
  if (at == std::string::npos) return {};
  // Without a final LF, find gives npos and substr stops at the end of the text.
  return text.substr(at, text.find('\n', at) - at);
}

std::string console_report_pattern(int pid, int samples) {
  // Appended rather than "{" + to_string(...): g++ 12 at -O3 warns (-Wrestrict) on the latter.
  std::string n = "{";
  n += std::to_string(samples) + "}";
  // The parentheses make the count in `n` repeat the whole three-byte character, not just its last
  // byte.
  const std::string block = "(\xE2\x96[\x81-\x88])";
  return "(sample [0-9]+: cpu [0-9.]+% rss [0-9.]+ MB\n)" + n + "process " + std::to_string(pid) +
         ", " + std::to_string(samples) + " samples over ~[0-9.]+s\ncpu%: " + block + n +
         "  max [0-9.]+ %\nrss : " + block + n + "  max [0-9.]+ MB\n";
}
