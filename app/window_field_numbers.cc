#include "app/window_field_numbers.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

bool field_count(const std::string& text, int& count) {
  const char* start = text.c_str();
  // strtol would skip leading white space (a vertical tab survives the trim): no number.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(start, &end, 10);
  if (end == start || end != start + text.size() || errno == ERANGE) return false;
  if (value < INT_MIN || value > INT_MAX) return false;
  count = static_cast<int>(value);
  return true;
}

bool field_process_id(const std::string& text, int& pid) {
  if (text.empty()) return false;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    if (value > INT_MAX) return false;
  }
  if (value <= 0) return false;
  pid = static_cast<int>(value);
  return true;
}
