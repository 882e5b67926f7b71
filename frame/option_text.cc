#include "frame/option_text.h"

#include <cmath>
#include <cstdlib>

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool is_option(std::string_view arg, std::string_view name) {
  return starts_with(arg, name) && (arg.size() == name.size() || arg[name.size()] == '=');
}

bool parse_seconds(const std::string& text, double& seconds) {
  const char* start = text.c_str();
  char* end = nullptr;
  double value = std::strtod(start, &end);
  // Infinity is refused too: a period that never ends cannot be turned into a deadline.
  if (end != start + text.size() || !(value > 0) || !std::isfinite(value)) return false;
  seconds = value;
  return true;
}

std::string quotable(std::string_view value) {
  if (value.size() <= quoted_value_bytes) return std::string(value);
  size_t cut = quoted_value_bytes;
  // Back to the first byte of the character the cut would split.
  while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
  return std::string(value.substr(0, cut)) + "...";
}
