/*
 * Walks a recording's points in equal runs and reduces each run to one CPU figure and one RSS
 * figure.
 */
#include "recorder/fitted_rows.h"

#include <algorithm>

FittedRows fit_rows(const Recording& recording, int glyphs) {
  FittedRows rows;
  const long long points = recording.point_count;
  if (points <= 0) return rows;
  const long long room = std::max(glyphs, 1);
  // Rounded up, so that the runs never outnumber the room: 100 points in 30 glyphs give 4 per
  // glyph and 25 glyphs.
  const long long per_glyph = (points + room - 1) / room;
  rows.samples_per_glyph = per_glyph * recording.samples_per_point;
  const size_t count = static_cast<size_t>((points + per_glyph - 1) / per_glyph);
  rows.cpu.reserve(count);
  rows.rss_mb.reserve(count);
  for (long long first = 0; first < points; first += per_glyph) {
    const long long end = std::min(points, first + per_glyph);
    double cpu_seconds = 0, span = 0, highest_cpu = 0, highest_rss = 0;
    for (long long i = first; i < end; ++i) {
      const size_t at = static_cast<size_t>(i);
      // Weighted by span: 100 percent for 1 s and 0 percent for 3 s give 25, not 50.
      cpu_seconds += recording.cpu[at] * recording.cpu_span_s[at];
      span += recording.cpu_span_s[at];
      highest_cpu = std::max(highest_cpu, recording.cpu[at]);
      highest_rss = std::max(highest_rss, recording.rss_mb[at]);
    }
    // Only the first sample has no span; alone in its glyph it keeps its own figure.
    rows.cpu.push_back(span > 0 ? cpu_seconds / span : highest_cpu);
    rows.rss_mb.push_back(highest_rss);
  }
  return rows;
}
