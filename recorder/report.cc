/*
 * Formats sample lines and the closing report, a header above one sparkline row each for CPU and
 * RSS, and works out beforehand how much room such text takes. append_report finds each series'
 * maximum and hands it to append_sparkline_row, which scales every value against it through
 * sparkline_glyph_index. The measuring functions use the same format strings as the writing ones,
 * so a changed format changes both. Writers only append to the caller's string.
 */
#include "recorder/report.h"

#include <algorithm>
#include <cstdio>

#include "frame/format_message.h"

// Kept in one place, for the lines and for their size.
static constexpr char sample_line_format[] = "sample %lld: cpu %.1f%% rss %.1f MB\n";
static constexpr char header_format[] = "process %d, %lld samples over ~%.1fs\n";
static constexpr char fitted_header_format[] =
    "process %d, %lld samples over ~%.1fs, 1 glyph = %lld samples\n";
static constexpr char row_label_cpu[] = "cpu%:";
static constexpr char label_format[] = "%s ";
static constexpr char maximum_format[] = "  max %.1f %s\n";

int sparkline_glyph_index(double value, double maximum) {
  // An all-zero series has a maximum of 0 and gets the lowest glyph instead of a division by zero;
  // the negated test catches a NaN maximum too.
  if (!(maximum > 0)) return 0;
  // Rounds to the nearest of eight levels: 45 of 90 gives 3.5 + 0.5, glyph 4.
  double step = value / maximum * 7 + 0.5;
  // Clamp before converting: a NaN or out-of-range double must never reach the int cast.
  if (!(step >= 1)) return 0;
  if (step >= 7) return 7;
  return static_cast<int>(step);
}

void append_sparkline_row(std::string& text, const char* label, const double* values, int n,
                          double maximum, const char* unit) {
  text += format_message(label_format, label);
  // Each glyph takes three bytes in sparkline_glyphs, so glyph 4 starts at byte 12.
  for (int i = 0; i < n; ++i)
    text.append(sparkline_glyphs + 3 * sparkline_glyph_index(values[i], maximum), 3);
  text += format_message(maximum_format, maximum, unit);
}

static double series_maximum(const double* values, int n) {
  // Starting from 0 gives an empty series a maximum of 0, and a NaN never compares larger, so it
  // is passed over.
  double maximum = 0.0;
  for (int i = 0; i < n; ++i)
    if (values[i] > maximum) maximum = values[i];
  return maximum;
}

void append_report(std::string& text, int pid, int n, double interval, const double* cpu,
                   const double* rss_mb) {
  append_report(text, pid, n, n, interval, cpu, rss_mb);
}

void append_report(std::string& text, int pid, long long sampled, int points, double interval,
                   const double* cpu, const double* rss_mb, long long samples_per_glyph,
                   double span_seconds) {
  // A negative span means none was measured, and the nominal time is used: 20 samples at 0.5 s
  // read as 10.0 s.
  const double duration =
      span_seconds >= 0 ? span_seconds : static_cast<double>(sampled) * interval;
  text += samples_per_glyph > 1
              ? format_message(fitted_header_format, pid, sampled, duration, samples_per_glyph)
              : format_message(header_format, pid, sampled, duration);
  append_sparkline_row(text, row_label_cpu, cpu, points, series_maximum(cpu, points), "%");
  append_sparkline_row(text, "rss :", rss_mb, points, series_maximum(rss_mb, points), "MB");
}

void append_sample_line(std::string& text, long long number, double cpu_percent, double rss_mb) {
  text += format_message(sample_line_format, number, cpu_percent, rss_mb);
}

size_t sample_line_size(long long number, double cpu_percent, double rss_mb) {
  // With no buffer snprintf only returns the length, without the terminating null; a negative
  // result is an error and counts as 0.
  const int size = std::snprintf(nullptr, 0, sample_line_format, number, cpu_percent, rss_mb);
  return size > 0 ? static_cast<size_t>(size) : 0;
}

int sparkline_room(int columns, double cpu_maximum, double rss_maximum) {
  const auto row_edges = [](const char* label, double maximum, const char* unit) {
    return static_cast<int>(format_message(label_format, label).size() +
                            format_message(maximum_format, maximum, unit).size()) -
           1;  // the newline takes no column
  };
  // The wider row decides, so both rows fit with equally many glyphs. Maxima of 100.0 % and 120.3
  // MB need 19 and 20 columns beside the glyphs, which leaves 60 of 80. A terminal that is too
  // narrow still gets one glyph.
  const int edges = std::max(row_edges(row_label_cpu, cpu_maximum, "%"),
                             row_edges("rss :", rss_maximum, "MB"));
  return std::max(1, columns - edges);
}

size_t sample_lines_size(int count, double cpu_bound, double rss_bound) {
  size_t size = 0;
  // Lines differ only in the sample number's digits: a run of equally long numbers at a time.
  for (long long first = 1; first <= count; first *= 10) {
    // A count of 250 is measured as 9, 90 and 151 lines. `first` is wider than int because it
    // steps past `count` before the loop ends.
    const long long last = std::min<long long>(first * 10 - 1, count);
    const size_t line =
        format_message(sample_line_format, first, cpu_bound, rss_bound).size();
    size += static_cast<size_t>(last - first + 1) * line;
  }
  return size;
}

static size_t sparkline_row_size(const char* label, int n, double maximum, const char* unit) {
  // Counts bytes, three per glyph, whereas sparkline_room counts columns, one per glyph. `n` must
  // not be negative, or the cast makes it huge.
  return format_message(label_format, label).size() + 3 * static_cast<size_t>(n) +
         format_message(maximum_format, maximum, unit).size();
}

size_t report_size(int pid, int n, double interval, double cpu_maximum, double rss_maximum) {
  // The maxima may be upper bounds instead of real figures, since a smaller non-negative figure
  // never prints longer.
  return format_message(header_format, pid, static_cast<long long>(n), n * interval).size() +
         sparkline_row_size("cpu%:", n, cpu_maximum, "%") +
         sparkline_row_size("rss :", n, rss_maximum, "MB");
}
