// The chart: series of numbers against time, each in a panel of its own, the panels stacked top
// to bottom over one time axis. A panel has a header (its title on the left, its largest value
// stated on the right: "max 90.0 % at 3.0 s"), a value axis from 0 with round ticks (the unit on
// the top one) and a grid, and the series as an anti-aliased line over a light fill in the
// series' colour (one that stands out from the face, derived where the colour falls short), its
// largest value ringed. Below the last panel the time axis' round ticks, the
// unit on the last. A note, such as how long the series has run and has left, sits in the middle
// of the first header. The chart knows nothing of what its numbers stand for.
//
// The plots are painted on the client (render/plot_raster.h) over the face's own row colours and
// put as images; a screen that cannot take such images gets the same chart in plain lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/rgb.h"
#include "render/draw.h"
#include "widgets/widget_core.h"

struct ChartSeries {
  std::string title;           // "CPU"
  std::string unit;            // "%": after the top tick and the largest value
  int decimals = 1;            // of the largest value
  std::vector<double> times;   // seconds from the start, increasing
  std::vector<double> values;  // one for each time; from 0 up
  Rgb colour;
  // Kept by append_chart_point: the samples each bucket of points stands for (1: each point is
  // one), and those in the last, which may still be filling.
  long long bucket = 1;
  long long in_last_bucket = 0;
};

// A chart keeps at most this many points a series: more than two a pixel column of a plot as
// wide as a large screen, which draws no more than two.
constexpr size_t chart_point_bound = 4096;

// Adds a sample at the series' end. Past `bound` points the samples gather in buckets of equal
// count, each drawn as its lowest and highest sample in the order they came; when the buckets
// fill the bound again, neighbouring buckets merge. So a long series costs a bounded draw, is as
// fine at its start as at its end, keeps its spikes and its peak, and an append costs the same
// on average however long the series is.
void append_chart_point(ChartSeries& series, double time, double value,
                        size_t bound = chart_point_bound);

// Where a panel's plot lies in the window and how its numbers map there. The plot covers columns
// left .. right - 1 and rows top .. bottom - 1; a value of 0 lies on the centres of its bottom
// row and one of value_end on those of its top row, time 0 on the centres of its first column
// and time_end on those of its last, so that a level line is crisp.
struct ChartPanelPlace {
  int left, top, right, bottom;
  double value_end;  // the value axis' last tick
  double value_step;
  int value_decimals;
  double time_end;  // seconds at the right edge
  double x(double seconds) const;
  double y(double value) const;
};

struct Chart : WidgetCore {
  std::vector<ChartSeries> panels;  // top to bottom
  double time_span = 0;             // the time axis covers at least this many seconds
  std::string note;                 // in the middle of the first header; may be empty
  // `text` is shown in the middle while no panel has a value.
  Rgb base_rgb;   // face
  Rgb muted_rgb;  // tick labels, the note, `text`
  Rgb focus_rgb;  // for the face's outline, as the fields have it
  double fill_alpha = 0.16;  // at least; more where the face needs it to show
  double line_width = 2.0;

  Chart(std::string text, int x, int y, int width, int height);

  void draw();

  // The panels' places as draw lays them out with `style`; empty when there is no room.
  std::vector<ChartPanelPlace> layout(const Style& style) const;
  // The time axis: its end in seconds and the unit its labels are in.
  double time_end() const;

  // Each panel's plot as painted last, with all it was painted from: a redraw that changes
  // nothing in it (a keystroke in a field) paints it no more.
  struct KeptPlot {
    std::vector<double> painted_from;
    std::vector<uint32_t> words;
  };
  std::vector<KeptPlot> kept_plots;

  // The ring around a panel's largest value, and the dots on its points, in pixels.
  static constexpr double peak_ring_radius = 5.0;
  static constexpr double peak_ring_width = 1.6;
  static constexpr double point_radius = 2.2;
};

// Elapsed time in the unit a chart labels it in: "s", or "min" and "h" for long spans.
struct TimeUnit {
  const char* name;
  double seconds;
};
TimeUnit chart_time_unit(double span_seconds);
