#include "recorder/progress_text.h"

#include <algorithm>
#include <cmath>

#include "frame/format_message.h"
#include "recorder/report.h"

std::string format_time_left(double seconds) {
  // Far beyond any real recording, and still well inside long long.
  constexpr double longest = 1e12;
  // Written as a negation so that NaN becomes 0 too, not just negative values.
  if (!(seconds > 0)) seconds = 0;
  if (seconds > longest) seconds = longest;
  const long long whole = std::llround(seconds);
  if (whole < 60) return format_message("%llds", whole);
  if (whole < 3600) return format_message("%lldm%02llds", whole / 60, whole % 60);
  // Rounds to the nearest minute before splitting, so the minutes never show 60: 7170 s gives 120
  // minutes, "2h00m".
  const long long minutes = (whole + 30) / 60;
  return format_message("%lldh%02lldm", minutes / 60, minutes % 60);
}

static bool is_continuation_byte(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

std::string cut_to_columns(std::string_view text, int columns) {
  int seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (is_continuation_byte(text[i])) continue;
    // Stops at the lead byte of the first character too many, so the last one kept has all its
    // bytes.
    if (seen == columns) return std::string(text.substr(0, i));
    ++seen;
  }
  // A negative count never equals `seen`, so it ends here and gives an empty string.
  return columns > 0 ? std::string(text) : std::string();
}

static int column_count(std::string_view text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(),
                                        [](char byte) { return !is_continuation_byte(byte); }));
}

// Each figure right-aligned in a field of fixed width, so that the fields and the sparkline
// stay in their columns from one rewrite to the next: the count as wide as its total (six digits
// without one), CPU to 9999.9 %, RSS to 99999.9 MB, a time to "59m59s". A figure wider than its
// field still shows whole and pushes the rest along.
constexpr int open_count_width = 6;
constexpr int cpu_width = 6;
constexpr int rss_width = 7;
constexpr int time_width = 6;

static int digits(long long value) {
  int count = 1;
  for (; value >= 10; value /= 10) ++count;
  return count;
}

std::string format_progress_line(const ProgressFigures& figures, int columns, bool utf8_blocks) {
  const std::string count =
      figures.total > 0 ? format_message("%*lld/%lld", digits(figures.total), figures.sample,
                                         figures.total)
                        : format_message("%*lld", open_count_width, figures.sample);
  // Appended, not "~" + ...: g++ 12 at -O3 takes that insert for an overlapping copy
  // (-Wrestrict) and breaks the Release build.
  std::string left = "~";
  left += format_time_left(figures.seconds_left);
  const std::string time =
      figures.until_exit
          ? format_message("%*s elapsed", time_width,
                           format_time_left(figures.seconds_elapsed).c_str())
          : format_message("%*s left", time_width + 1, left.c_str());
  std::string line = format_message("sampling %s  cpu %*.1f%%  rss %*.1f MB  %s", count.c_str(),
                                    cpu_width, figures.cpu_percent, rss_width, figures.rss_mb,
                                    time.c_str());
  const int room = columns - column_count(line) - 2;
  const int shown = std::min({figures.cpu_count, progress_sparkline_limit, room});
  if (figures.cpu != nullptr && shown > 0) {
    // The latest samples, scaled against their own maximum as a report row is.
    const double* first = figures.cpu + (figures.cpu_count - shown);
    double maximum = 0.0;
    for (int i = 0; i < shown; ++i) maximum = std::max(maximum, first[i]);
    line += "  ";
    for (int i = 0; i < shown; ++i) {
      const int glyph = sparkline_glyph_index(first[i], maximum);
      if (utf8_blocks)
        line.append(sparkline_glyphs + 3 * glyph, 3);
      else
        line += sparkline_ascii_glyphs[glyph];
    }
  }
  return cut_to_columns(line, columns);
}
