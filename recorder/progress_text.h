// The text of the live progress line a console recording keeps on a terminal, for example
//   sampling  12/300  cpu   45.0%  rss   120.3 MB   ~4m48s left  ▁▂▃▅▇█▇▅
// or, for a recording that lasts until its process ends (--until-exit), the time so far:
//   sampling     12  cpu   45.0%  rss   120.3 MB      6s elapsed  ▁▂▃▅▇█▇▅
// Every figure has a field of fixed width, so the line does not shift as the figures change.
// The sparkline holds as many of the latest CPU samples as fit, scaled like a report row, in
// block characters or in the ASCII ramp; the whole line is cut to the terminal's columns.
#pragma once

#include <string>
#include <string_view>

// Figures after one sample.
struct ProgressFigures {
  long long sample = 0;         // number of the latest sample, from 1
  long long total = 0;          // samples asked for; 0 for none (until the process ends)
  double cpu_percent = 0;       // latest CPU figure
  double rss_mb = 0;            // latest RSS
  double seconds_left = 0;      // until the last sample is due
  const double* cpu = nullptr;  // CPU figures so far, oldest first
  int cpu_count = 0;
  bool until_exit = false;      // the elapsed time instead of the time left
  double seconds_elapsed = 0;   // since the first sample
};

// The most glyphs the line's sparkline shows.
constexpr int progress_sparkline_limit = 32;

// Whole seconds rounded to the nearest: "59s", "4m48s"; from an hour on, minutes: "1h02m".
std::string format_time_left(double seconds);

// The first `columns` characters of UTF-8 text, one column each; never cuts inside a character.
std::string cut_to_columns(std::string_view text, int columns);

// The line for `figures` in at most `columns` columns.
std::string format_progress_line(const ProgressFigures& figures, int columns, bool utf8_blocks);
