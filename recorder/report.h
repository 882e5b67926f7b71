// The closing lines of every report: a header with the process id, the sample count and the
// nominal duration, then one sparkline row per series, each followed by its maximum.
#pragma once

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
