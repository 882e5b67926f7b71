// Where the saved SVG plot puts its two charts, in the units of its viewBox (one unit is one
// pixel at its natural size), and how its axes are divided. Shared with the tests that look for
// the curves in a rendering.
#pragma once

#include <string>

#include "frame/axis_ticks.h"

struct PlotArea {
  double left;
  double top;
  double right;
  double bottom;
};

constexpr int svg_plot_width = 800;

// The plot of a one-line heading without a legend: 800 x 572, the CPU chart above the RSS
// chart. Each further heading line moves everything below it down by svg_heading_line_step, a
// legend under the CPU chart moves the RSS chart down by svg_legend_step; the plot grows by as
// much.
struct PlotLayout {
  int width = svg_plot_width;
  int height = 572;
  int heading_lines = 1;
  double heading_y = 30;  // the first heading line's baseline
  double details_y = 50;  // the line under the heading
  PlotArea cpu = {64, 84, 776, 274};
  PlotArea rss = {64, 334, 776, 524};
  double legend_y = 0;  // the legend's baseline; 0 without one
};

constexpr double svg_heading_line_step = 22;
constexpr double svg_legend_step = 22;

PlotLayout plot_layout(int heading_lines, bool legend);

// The charts' width in pixel columns.
constexpr int svg_chart_columns = 776 - 64;

// Up to this many samples each one is drawn (and marked with a dot below 60); beyond it each
// pixel column keeps only its lowest and highest sample.
constexpr int svg_all_points_limit = 2 * svg_chart_columns;

// The time axis, from 0 to the first tick at or after the last sample (a sample later than a
// tick by less than 0.5 % of a step, under a pixel, counts as on it). Up to 100 s its
// ticks are round seconds (1, 2 or 5 times a power of ten) shown with the decimals the step
// needs (0.5: one, 10: none); past that they fall on whole seconds,
// minutes or hours of a clock (15 s, 30 s, 1, 2, 5, 10, 15, 20, 30 min, 1, 2, 3, 6, 12 h, days)
// and read m:ss, or h:mm:ss from an hour on.
struct TimeAxis {
  enum Style { Seconds, MinutesSeconds, HoursMinutesSeconds };
  Style style = Seconds;
  double step_s = 1;
  double end_s = 1;
  int decimals = 0;  // of Seconds labels
};

// For samples up to `last_s`; an axis one `interval` long (or 1 s) when nothing is past 0.
TimeAxis time_axis_for(double last_s, double interval);

// A time as the axis' labels show it: "2.5", "1:05", "1:02:03"; every time in the plot's labels
// in this one form.
std::string time_label(const TimeAxis& axis, double seconds);

// What the labels are in: "s", "m:ss" or "h:mm:ss".
const char* time_axis_unit(const TimeAxis& axis);
