// Where the saved SVG plot puts its two charts, in the units of its viewBox (one unit is one
// pixel at its natural size). Shared with the tests that look for the curves in a rendering.
#pragma once

#include "frame/axis_ticks.h"

struct PlotArea {
  double left;
  double top;
  double right;
  double bottom;
};

constexpr int svg_plot_width = 800;
constexpr int svg_plot_height = 572;
constexpr PlotArea svg_cpu_area = {64, 84, 776, 274};
constexpr PlotArea svg_rss_area = {64, 334, 776, 524};

// Up to this many samples each one is drawn (and marked with a dot below 60); beyond it each
// pixel column keeps only its lowest and highest sample.
constexpr int svg_all_points_limit = 2 * static_cast<int>(svg_cpu_area.right - svg_cpu_area.left);
