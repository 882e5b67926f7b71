/*
 * Builds exposition text from the inside out: prom_label_value escapes a value, prom_label wraps
 * it in quotes, prom_labels joins lists and prom_series adds the name that the sample writers
 * print. Those writers take any FILE, and prom_text lends its callback one in memory to get a
 * string instead.
 */
#include "saved/prom_text.h"

#include <cmath>
#include <cstdlib>

#include "frame/format_message.h"

#include "recorder/valid_utf8.h"
#include "saved/saved_figures.h"

void write_prom_family(const PromFamily& family, FILE* out) {
  std::fprintf(out, "# HELP %s %s\n# TYPE %s %s\n", family.name, family.help, family.name,
               family.type);
}

std::string prom_label_value(std::string_view text) {
  std::string value;
  value.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    char32_t code_point = 0;
    const size_t length = utf8_sequence_at(text, at, code_point);
    if (length == 0) {
      value += utf8_replacement;
      // One byte only, so a well-formed sequence right after a bad byte is still kept.
      ++at;
      continue;
    }
    if (code_point == '\\')
      value += "\\\\";
    else if (code_point == '"')
      value += "\\\"";
    else if (code_point == '\n')
      value += "\\n";
    else
      value.append(text.data() + at, length);
    at += length;
  }
  return value;
}

std::string prom_label(const char* label, std::string_view value) {
  return std::string(label) + "=\"" + prom_label_value(value) + "\"";
}

std::string prom_series(const char* name, const std::string& labels) {
  return labels.empty() ? std::string(name) : std::string(name) + "{" + labels + "}";
}

std::string prom_labels(const std::string& first, const std::string& second) {
  if (first.empty()) return second;
  if (second.empty()) return first;
  return first + "," + second;
}

std::string prom_number_text(double value) {
  // Whole numbers as digits (a time in seconds, 1714564810, not 1.71456481e+09).
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
    return format_message("%.0f", value);
  // Fractions and sizes from 1e15 up land here, so 1e15 gives "1e+15"; NaN and the infinities come
  // out as "0".
  return shortest_number_text(value);
}

void write_prom_sample(const char* name, double value, FILE* out) {
  std::fprintf(out, "%s %s\n", name, prom_number_text(value).c_str());
}

void write_prom_count(const char* name, long long value, FILE* out) {
  std::fprintf(out, "%s %lld\n", name, value);
}

bool prom_text(const std::function<void(FILE*)>& write, std::string& text) {
  text.clear();
  char* data = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&data, &size);
  if (out == nullptr) return false;
  write(out);
  const bool written = std::ferror(out) == 0;
  // Closed even after a write error, and before data and size are read: fclose flushes and settles
  // both. ferror has to be asked earlier, while the stream still exists.
  const bool closed = std::fclose(out) == 0;
  if (written && closed && data != nullptr) text.assign(data, size);
  std::free(data);
  return written && closed;
}
