// The sparkline rows of a long recording, fitted to a line: a recording with more points than
// a row has room for is drawn with each glyph standing for an equal run of neighbouring points
// (the last glyph takes what is left): the CPU glyph their time-weighted mean, so that the CPU
// seconds stay as recorded, the RSS glyph their largest figure, so that no peak is lost.
#pragma once

#include <vector>

#include "recorder/recording.h"

struct FittedRows {
  std::vector<double> cpu;     // percent, one figure per glyph
  std::vector<double> rss_mb;  // megabytes, one figure per glyph
  long long samples_per_glyph = 1;
};

// At most `glyphs` glyphs (at least 1) for the recording's points; one per point when they fit.
FittedRows fit_rows(const Recording& recording, int glyphs);
