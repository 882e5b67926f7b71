// The lines of every report: one per sample, then a header with the process id, the sample
// count and the nominal duration, and one sparkline row per series, each followed by its
// maximum. The sizes of both parts can be known before a byte is written, so that a long
// recording reserves its text once instead of growing (and copying) it as it goes.
#pragma once

#include <cstddef>
#include <string>

// Eight block glyphs, lowest to highest, three UTF-8 bytes each.
constexpr const char sparkline_glyphs[] = "▁▂▃▄▅▆▇█";

// The same eight steps in ASCII, for the window's core font and for terminals without UTF-8.
constexpr const char sparkline_ascii_glyphs[] = ".:-=+*#@";

// Glyph number 0..7 for a value against the row's maximum; 0 when the maximum is not above 0.
int sparkline_glyph_index(double value, double maximum);

// "LABEL " + one glyph per value + "  max %.1f UNIT\n".
void append_sparkline_row(std::string& text, const char* label, const double* values, int n,
                          double maximum, const char* unit);

// Header, "cpu%:" row and "rss :" row; the duration shown is n times the configured interval.
void append_report(std::string& text, int pid, int n, double interval, const double* cpu,
                   const double* rss_mb);

// The same for `points` points that stand for `sampled` samples: the header counts the samples,
// the rows draw the points. When each glyph stands for several samples, the header says how
// many: ", 1 glyph = 15 samples". A `span_seconds` of 0 or more is the duration shown instead of
// the nominal one (a recording to the command's end, whose samples can fall behind the interval).
void append_report(std::string& text, int pid, long long sampled, int points, double interval,
                   const double* cpu, const double* rss_mb, long long samples_per_glyph = 1,
                   double span_seconds = -1);

// The glyphs a row may have on a line of `columns` columns: the columns less its label and its
// maximum, for the wider of the two rows; at least 1.
int sparkline_room(int columns, double cpu_maximum, double rss_maximum);

// "sample N: cpu X% rss Y MB\n", N counted from 1.
void append_sample_line(std::string& text, long long number, double cpu_percent, double rss_mb);

// The bytes append_sample_line appends for these figures.
size_t sample_line_size(long long number, double cpu_percent, double rss_mb);

// The bytes of the lines of samples 1 to `count` when each figure is as wide as the bound given
// for it: an upper bound of the real lines' size, since no figure from 0 to its bound is printed
// wider than the bound itself.
size_t sample_lines_size(int count, double cpu_bound, double rss_bound);

// The bytes append_report appends for series with these maxima (or, given bounds of the
// maxima, at most that many).
size_t report_size(int pid, int n, double interval, double cpu_maximum, double rss_maximum);
