#include "frame/option_text.h"

#include <charconv>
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

bool parse_whole_int(std::string_view text, int& value) {
  // strtol's white space in the C locale.
  auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // from_chars takes a minus but no plus; a second sign is no number.
  if (starts_with(text, "+") && text.size() > 1 && text[1] != '-') text.remove_prefix(1);
  int parsed = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, parsed, 10);
  if (text.empty() || error != std::errc() || stop != end) return false;
  value = parsed;
  return true;
}

std::string quotable(std::string_view value) {
  if (value.size() <= quoted_value_bytes) return std::string(value);
  size_t cut = quoted_value_bytes;
  // Back to the first byte of the character the cut would split.
  while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
  return std::string(value.substr(0, cut)) + "...";
}
