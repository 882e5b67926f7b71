// Recordings built for the saved-format tests, the files written from them, and a rendering of
// a plot with its pixels looked up in the viewBox's units.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "frame/themes.h"
#include "recorder/recording.h"
#include "tests/frame/png_decode.h"

struct SampleFigures {
  double cpu;
  long rss_kb;
};

// Process 4242, samples 0.5 s apart (give or take 0.4 ms), started 2024-05-01 12:00:05.25 UTC,
// 1 to 4 processes; the figures of sample i from `figures(i)`.
template <typename Figures>
Recording recording_of(int n, const Figures& figures) {
  Recording recording;
  recording.pid = 4242;
  recording.interval = 0.5;
  recording.started = {1714564805, 250000000};
  for (int i = 0; i < n; ++i) {
    const SampleFigures f = figures(i);
    recording.cpu.push_back(f.cpu);
    recording.rss_kb.push_back(f.rss_kb);
    recording.rss_mb.push_back(f.rss_kb / 1024.0);
    recording.elapsed_s.push_back(i * 0.5 + (i % 3) * 0.0004);
    recording.processes.push_back(1 + i % 4);
  }
  recording.point_count = n;
  return recording;
}

// Five samples: CPU 0, 12.29, 24.54, 36.79, 49.04 %; RSS 3400 kB and 1000 kB more each.
Recording small_recording();

// A command's tree over 10 samples 0.5 s apart, whose first `names` (1 to 7) of cc1plus, as,
// ld, make, sh, collect2 and c++ used 60, 50, 40, 30, 20, 10 and 5 % of a processor throughout,
// first seen in the opposite order, in buckets as wide as the interval; 215 % in all per sample.
Recording tree_recording(int names);

// Writes the recording to `path` with `write` and reads the file back.
std::string saved(const Recording& recording, void (*write)(const Recording&, FILE*),
                  const std::string& path);

// The SVG plot written under `theme` (null: none).
std::string saved_svg_in(const Theme* theme, const Recording& recording, const std::string& path);

std::string hex_of(const std::string& bytes);

std::string colour_text(PaletteColour colour);

// Colours as far apart as the sum of their channels' differences.
int colour_distance(PaletteColour a, PaletteColour b);

struct Rendering {
  DecodedPng png;
  PaletteColour at(double x, double y) const;
  // Whether a pixel within `radius` of (x, y) is within `tolerance` of `colour`.
  bool near(double x, double y, PaletteColour colour, int radius = 2, int tolerance = 30) const;
  // How many pixels of the box are within `tolerance` of `colour`.
  int count(double left, double top, double right, double bottom, PaletteColour colour,
            int tolerance = 30) const;
};

#define NEED_PYTHON()                                                             \
  do {                                                                            \
    if (find_tool("python3").empty()) GTEST_SKIP() << "python3 is not installed"; \
  } while (0)
