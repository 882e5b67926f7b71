/*
 * Shifts the default one-line layout down for further heading lines and a legend, so the charts
 * keep their size while the plot grows.
 */
#include "saved/svg_plot_layout.h"

PlotLayout plot_layout(int heading_lines, bool legend) {
  PlotLayout layout;
  if (heading_lines < 1) heading_lines = 1;
  layout.heading_lines = heading_lines;
  const double below_heading = (heading_lines - 1) * svg_heading_line_step;
  const double below_legend = legend ? svg_legend_step : 0;
  layout.details_y += below_heading;
  layout.cpu.top += below_heading;
  layout.cpu.bottom += below_heading;
  layout.rss.top += below_heading + below_legend;
  layout.rss.bottom += below_heading + below_legend;
  // Read after the CPU chart has moved: two heading lines give 296 + 38 = 334.
  if (legend) layout.legend_y = layout.cpu.bottom + 38;
  layout.height += static_cast<int>(below_heading + below_legend);
  return layout;
}
