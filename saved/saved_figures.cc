/*
 * Works out figures for the writers from a Recording it only reads; recording_peaks leans on
 * cpu_measured and finite_or_zero to pass over unusable CPU figures.
 */
#include "saved/saved_figures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

RecordingPeaks recording_peaks(const Recording& recording) {
  RecordingPeaks peaks;
  peaks.cpu_at = recording.point_count > 1 ? 1 : 0;
  for (int i = 0; i < recording.point_count; ++i) {
    // Strict, so a tie keeps the earliest point; whatever beats a peak of at least 0 is finite, so
    // the raw value can be stored.
    if (cpu_measured(recording, i) && finite_or_zero(recording.cpu[i]) > peaks.cpu) {
      peaks.cpu = recording.cpu[i];
      peaks.cpu_at = i;
    }
    if (recording.rss_kb[i] > peaks.rss_kb) {
      peaks.rss_kb = recording.rss_kb[i];
      peaks.rss_at = i;
    }
  }
  return peaks;
}

bool cpu_measured(const Recording& recording, int point) {
  return point > 0 || recording.samples_per_point > 1;
}

double finite_or_zero(double value) { return std::isfinite(value) ? value : 0.0; }

std::string utc_time_text(const timespec& time, const char* format) {
  struct tm broken_down {};
  const time_t seconds = time.tv_sec;
  gmtime_r(&seconds, &broken_down);
  char text[64];
  size_t length = strftime(text, sizeof text, format, &broken_down);
  return std::string(text, length);
}

std::string shortest_number_text(double value) {
  if (!std::isfinite(value)) return "0";
  char text[32];
  // 17 significant digits always restore a double, so the loop ends on an exact text; 0.25 stops
  // at 2, since "0.2" reads back differently.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(text, sizeof text, "%.*g", precision, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

int saved_time_decimals(double interval) { return interval < 0.001 ? 6 : 3; }
