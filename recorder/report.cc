#include "recorder/report.h"

#include "recorder/format_message.h"

int sparkline_glyph_index(double value, double maximum) {
  if (!(maximum > 0)) return 0;
  double step = value / maximum * 7 + 0.5;
  // Clamp before converting: a NaN or out-of-range double must never reach the int cast.
  if (!(step >= 1)) return 0;
  if (step >= 7) return 7;
  return static_cast<int>(step);
}

void append_sparkline_row(std::string& text, const char* label, const double* values, int n,
                          double maximum, const char* unit) {
  text += format_message("%s ", label);
  for (int i = 0; i < n; ++i)
    text.append(sparkline_glyphs + 3 * sparkline_glyph_index(values[i], maximum), 3);
  text += format_message("  max %.1f %s\n", maximum, unit);
}

static double series_maximum(const double* values, int n) {
  double maximum = 0.0;
  for (int i = 0; i < n; ++i)
    if (values[i] > maximum) maximum = values[i];
  return maximum;
}

void append_report(std::string& text, int pid, int n, double interval, const double* cpu,
                   const double* rss_mb) {
  text += format_message("process %d, %d samples over ~%.1fs\n", pid, n, n * interval);
  append_sparkline_row(text, "cpu%:", cpu, n, series_maximum(cpu, n), "%");
  append_sparkline_row(text, "rss :", rss_mb, n, series_maximum(rss_mb, n), "MB");
}
