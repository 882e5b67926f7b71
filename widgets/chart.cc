#include "widgets/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "frame/axis_ticks.h"
#include "render/frame_buffer.h"
#include "render/plot_raster.h"
#include "widgets/theme_colour.h"

namespace {

// Pixels around a plot that its raster covers as well, so that the ring of a largest value on
// the plot's edge is not cut; the face there is painted as it was.
constexpr int raster_margin = 8;
// Below a plot this high, or a plot this narrow, nothing but the face is drawn.
constexpr int least_plot_height = 12;
constexpr int least_plot_width = 40;
// Time labels about this far apart, and value grid lines at least this far.
constexpr int time_label_spacing = 80;
constexpr int value_grid_spacing = 12;

std::string fixed(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", std::max(decimals, 0),
                std::isfinite(value) ? value : 0.0);
  return text;
}

int line_height(const Style& style) {
  return style.font ? style.font->ascent + style.font->descent : 13;
}
int ascent(const Style& style) { return style.font ? style.font->ascent : 11; }
int descent(const Style& style) { return style.font ? style.font->descent : 2; }

int inner_margin() { return rounded_look_active() ? rounded_field_margin() : 8; }

double largest_value(const ChartSeries& series) {
  double peak = 0;
  for (double v : series.values)
    if (std::isfinite(v)) peak = std::max(peak, v);
  return peak;
}

// The first sample holding the largest value, or -1 without values.
int peak_index(const ChartSeries& series) {
  int at = -1;
  for (size_t i = 0; i < series.values.size() && i < series.times.size(); ++i)
    if (std::isfinite(series.values[i]) && (at < 0 || series.values[i] > series.values[at]))
      at = static_cast<int>(i);
  return at;
}

size_t point_count(const ChartSeries& series) {
  return std::min(series.times.size(), series.values.size());
}

// A value axis whose grid lines are at least value_grid_spacing apart, and which of them carry a
// label: every `label_every`-th from 0, so that labels keep a line apart and the top one is
// labelled.
struct ValueAxis {
  AxisTicks ticks;
  int count = 1;  // grid steps from 0 to the end
  int label_every = 1;
};

// The finest grid whose labels, at an even share of its lines, stand far enough apart and are more
// than the two ends; failing that, the coarsest.
ValueAxis value_axis(double maximum, int plot_height, int text_height) {
  const double label_gap = 1.6 * text_height;
  ValueAxis axis;
  for (int target = std::max(1, plot_height / value_grid_spacing); target >= 1; --target) {
    axis.ticks = ticks_up_to(maximum, target);
    axis.count = std::max(1, static_cast<int>(std::lround(axis.ticks.end / axis.ticks.step)));
    const double spacing = static_cast<double>(plot_height) / axis.count;
    axis.label_every = axis.count;
    for (int every = 1; every <= axis.count; ++every)
      if (axis.count % every == 0 && every * spacing >= label_gap) {
        axis.label_every = every;
        break;
      }
    if (axis.label_every < axis.count || axis.count == 1) break;
  }
  return axis;
}

std::string value_label(const ValueAxis& axis, int k, const std::string& unit) {
  std::string label = fixed(k * axis.ticks.step, axis.ticks.decimals);
  if (k == axis.count && !unit.empty()) label += " " + unit;
  return label;
}

// The points of a series in raster pixels; past two a pixel column each column keeps only its
// lowest and highest value, in the order they came, so that no spike is lost.
std::vector<PlotPoint> plot_points(const ChartSeries& series, const ChartPanelPlace& place,
                                   int origin_x, int origin_y) {
  const size_t n = point_count(series);
  std::vector<PlotPoint> points;
  const auto point = [&](size_t i) {
    return PlotPoint{place.x(series.times[i]) - origin_x, place.y(series.values[i]) - origin_y};
  };
  const size_t width = static_cast<size_t>(std::max(place.right - place.left, 1));
  if (n <= 2 * width) {
    for (size_t i = 0; i < n; ++i) points.push_back(point(i));
    return points;
  }
  long column = -1;
  size_t low = 0, high = 0;
  const auto flush = [&] {
    if (column < 0) return;
    points.push_back(point(std::min(low, high)));
    if (low != high) points.push_back(point(std::max(low, high)));
  };
  for (size_t i = 0; i < n; ++i) {
    const long here = static_cast<long>(std::floor(place.x(series.times[i])));
    if (here != column) {
      flush();
      column = here;
      low = high = i;
      continue;
    }
    if (series.values[i] < series.values[low]) low = i;
    if (series.values[i] > series.values[high]) high = i;
  }
  flush();
  return points;
}

struct TimeAxis {
  TimeUnit unit{"s", 1};
  AxisTicks ticks;  // in the unit
  double end_s = 1;
};

TimeAxis time_axis(double end_s, int plot_width) {
  TimeAxis axis;
  axis.end_s = end_s;
  axis.unit = chart_time_unit(end_s);
  axis.ticks = ticks_up_to(end_s / axis.unit.seconds, std::max(1, plot_width / time_label_spacing));
  return axis;
}

// The time ticks within the axis, from 0.
int time_tick_count(const TimeAxis& axis) {
  return static_cast<int>(std::floor(axis.end_s / axis.unit.seconds / axis.ticks.step + 1e-9));
}

// Rounds a pixel edge coordinate to the row or column a crisp line there is drawn in.
int crisp(double edge, int first, int last) {
  return std::clamp(static_cast<int>(std::floor(edge)), first, last);
}

}  // namespace

namespace {

// Adds the one or two points of `from`'s points first .. end - 1 that hold their lowest and
// highest value, in the order they came; where all are equal, the first and the last.
void keep_low_and_high(const ChartSeries& from, size_t first, size_t end, ChartSeries& to) {
  size_t low = first, high = first;
  for (size_t i = first + 1; i < end; ++i) {
    if (from.values[i] < from.values[low]) low = i;
    if (from.values[i] > from.values[high]) high = i;
  }
  if (low == high) high = end - 1;
  for (size_t i : {std::min(low, high), std::max(low, high)}) {
    to.times.push_back(from.times[i]);
    to.values.push_back(from.values[i]);
    if (low == high) break;
  }
}

// Every bucket is full: each four of single samples, or each two of buckets, become one bucket.
void merge_buckets(ChartSeries& series) {
  const long long group = series.bucket == 1 ? 4 : 2;
  const size_t points_a_bucket = series.bucket == 1 ? 1 : 2;
  const size_t buckets = point_count(series) / points_a_bucket;
  ChartSeries merged;
  const size_t step = static_cast<size_t>(group) * points_a_bucket;
  const size_t whole = buckets / static_cast<size_t>(group) * step;
  for (size_t first = 0; first < whole; first += step)
    keep_low_and_high(series, first, first + step, merged);
  const size_t left = point_count(series) - whole;
  if (left > 0) keep_low_and_high(series, whole, point_count(series), merged);
  series.in_last_bucket =
      left > 0 ? static_cast<long long>(left / points_a_bucket) * series.bucket : 0;
  series.bucket *= group;
  series.times = std::move(merged.times);
  series.values = std::move(merged.values);
}

}  // namespace

void append_chart_point(ChartSeries& series, double time, double value, size_t bound) {
  const auto open = [&] { return series.in_last_bucket > 0 && series.in_last_bucket < series.bucket; };
  if (!open() && point_count(series) >= std::max<size_t>(bound, 8)) merge_buckets(series);
  if (!open()) {
    series.times.push_back(time);
    series.values.push_back(value);
    series.in_last_bucket = 1;
    return;
  }
  ++series.in_last_bucket;
  if (series.in_last_bucket == 2) {  // its second sample: both stay
    series.times.push_back(time);
    series.values.push_back(value);
    return;
  }
  // The open bucket's two points are its lowest and highest so far; the new one replaces one.
  const size_t n = point_count(series);
  const size_t low = series.values[n - 2] <= series.values[n - 1] ? n - 2 : n - 1;
  const size_t high = low == n - 2 ? n - 1 : n - 2;
  size_t replaced = n;
  if (value < series.values[low]) replaced = low;
  else if (value > series.values[high]) replaced = high;
  if (replaced == n) return;
  series.times.erase(series.times.begin() + static_cast<std::ptrdiff_t>(replaced));
  series.values.erase(series.values.begin() + static_cast<std::ptrdiff_t>(replaced));
  series.times.push_back(time);
  series.values.push_back(value);
}

TimeUnit chart_time_unit(double span_seconds) {
  if (span_seconds >= 36000) return {"h", 3600};
  if (span_seconds >= 600) return {"min", 60};
  return {"s", 1};
}

double ChartPanelPlace::x(double seconds) const {
  const double share = std::clamp(std::isfinite(seconds) ? seconds / time_end : 0.0, 0.0, 1.0);
  return left + 0.5 + share * (right - left - 1);
}

double ChartPanelPlace::y(double value) const {
  const double share = std::clamp(std::isfinite(value) ? value / value_end : 0.0, 0.0, 1.0);
  return bottom - 0.5 - share * (bottom - top - 1);
}

Chart::Chart(std::string text_, int x_, int y_, int width, int height)
    : WidgetCore("QuillChart", std::move(text_), x_, y_, width, height),
      base_rgb(theme_colour(&Palette::surface, {255, 255, 255})),
      muted_rgb(theme_colour(&Palette::muted, {96, 96, 96})),
      focus_rgb(theme_colour(&Palette::accent, {60, 120, 200})) {}

double Chart::time_end() const {
  double end = time_span;
  for (const ChartSeries& series : panels)
    for (size_t i = 0; i < point_count(series); ++i)
      if (std::isfinite(series.times[i])) end = std::max(end, series.times[i]);
  return end > 0 ? end : 1.0;
}

std::vector<ChartPanelPlace> Chart::layout(const Style& style) const {
  std::vector<ChartPanelPlace> places;
  const int n = static_cast<int>(panels.size());
  if (n == 0) return places;
  const int lh = line_height(style);
  const int p = inner_margin();
  const int vertical_pad = 6;
  const int header = lh + 4, gap = 6, time_labels = lh + 4;
  const int plot_height =
      (height() - 2 * vertical_pad - n * header - (n - 1) * gap - time_labels) / n;
  if (plot_height < least_plot_height) return places;

  int label_width = 0;
  std::vector<ValueAxis> axes;
  for (const ChartSeries& series : panels) {
    const ValueAxis axis = value_axis(largest_value(series), plot_height, lh);
    for (int k = 0; k <= axis.count; k += axis.label_every)
      label_width = std::max(label_width, text_width(style, value_label(axis, k, series.unit)));
    axes.push_back(axis);
  }
  const int left = x + p + label_width + 6;
  const int plot_right = right - p;
  if (plot_right - left < least_plot_width) return places;
  const double end = time_end();
  int top = y + vertical_pad;
  for (int i = 0; i < n; ++i) {
    top += header;
    const ValueAxis& axis = axes[static_cast<size_t>(i)];
    places.push_back({left, top, plot_right, top + plot_height, axis.ticks.end, axis.ticks.step,
                      axis.ticks.decimals, end});
    top += plot_height + gap;
  }
  return places;
}

namespace {

// The colours of what is drawn on the face, each made readable on it.
struct ChartInk {
  FaceColours on_face;
  Rgb text_rgb;
  Rgb label_rgb;  // tick labels, the note, the message
  Rgb grid_rgb;
  Rgb axis_rgb;
  unsigned long text_pixel;
  unsigned long label_pixel;
};

ChartInk chart_ink(const Canvas& canvas, const Style& style, Rgb base_rgb, Rgb muted_rgb) {
  ChartInk ink;
  ink.on_face = face_colours(base_rgb);
  ink.text_rgb = readable_text_rgb(style.has_rgb ? style.text_rgb : Rgb{20, 20, 20}, ink.on_face);
  ink.label_rgb = readable_text_rgb(muted_rgb, ink.on_face);
  ink.text_pixel = rgb_pixel(canvas, ink.text_rgb);
  ink.label_pixel = rgb_pixel(canvas, ink.label_rgb);
  ink.grid_rgb = mix_rgb(base_rgb, ink.text_rgb, 0.14);
  ink.axis_rgb = mix_rgb(base_rgb, ink.text_rgb, 0.45);
  return ink;
}

// The time axis under the panels, and how many ticks it has past 0.
struct ChartTime {
  TimeAxis axis;
  int ticks;
};

// One panel's plot: its raster's rectangle (the plot, its axes and a margin) and all the raster
// is painted from.
struct PanelPlot {
  const ChartSeries& series;
  const ChartPanelPlace& place;
  ValueAxis axis;
  int x0, y0, x1, y1;     // the raster, in the window
  std::vector<Rgb> rows;  // the face as it was painted under each of the raster's rows
  std::vector<PlotPoint> points;
  int peak;
  Rgb line_rgb;
  double fill_share;
};

PanelPlot panel_plot(const Chart& chart, const ChartSeries& series, const ChartPanelPlace& place,
                     const std::vector<Rgb>& face_rows, const ChartInk& ink, int line_height,
                     int32_t seen_width, int32_t seen_height) {
  const ValueAxis axis = value_axis(largest_value(series), place.bottom - place.top, line_height);
  const int rx0 = std::max(place.left - raster_margin, chart.x + 2);
  const int ry0 = std::max(place.top - raster_margin, chart.y + 2);
  const int rx1 =
      std::max(rx0, std::min({place.right + raster_margin, chart.right - 2, seen_width}));
  const int ry1 =
      std::max(ry0, std::min({place.bottom + raster_margin, chart.bottom - 2, seen_height}));
  std::vector<Rgb> rows;
  for (int row = ry0; row < ry1; ++row)
    rows.push_back(
        face_rows.empty()
            ? chart.base_rgb
            : face_rows[static_cast<size_t>(std::clamp(row - chart.y, 0, chart.height() - 1))]);
  std::vector<PlotPoint> points = plot_points(series, place, rx0, ry0);
  // Where the series' colour is too faint on this face, the nearest that stands out; its fill
  // as strong as it must be to show.
  const Rgb line_rgb = readable_text_rgb(series.colour, ink.on_face, chart_line_contrast,
                                         derived_chart_line_contrast);
  const double fill_share = visible_fill_share(line_rgb, ink.on_face, chart.fill_alpha);
  return PanelPlot{series,
                   place,
                   axis,
                   rx0,
                   ry0,
                   rx1,
                   ry1,
                   std::move(rows),
                   std::move(points),
                   peak_index(series),
                   line_rgb,
                   fill_share};
}

// Everything the raster is painted from, to tell whether the one kept is still it.
std::vector<double> painted_from(const PanelPlot& plot, const ChartInk& ink, const ChartTime& time,
                                 double line_width) {
  const ChartPanelPlace& place = plot.place;
  std::vector<double> from = {
      double(plot.x0),     double(plot.y0),      double(plot.x1),
      double(plot.y1),     double(place.left),   double(place.top),
      double(place.right), double(place.bottom), plot.axis.ticks.step,
      plot.axis.ticks.end, double(time.ticks),   time.axis.ticks.step * time.axis.unit.seconds,
      time.axis.end_s,     plot.fill_share,      line_width,
      double(plot.peak)};
  for (Rgb c : {plot.line_rgb, ink.grid_rgb, ink.axis_rgb, ink.text_rgb})
    from.insert(from.end(), {double(c.red), double(c.green), double(c.blue)});
  for (const Rgb& c : plot.rows)
    from.insert(from.end(), {double(c.red), double(c.green), double(c.blue)});
  for (const PlotPoint& point : plot.points) from.insert(from.end(), {point.x, point.y});
  return from;
}

// The raster: the grid, the axes, the fill under the series, its line and dots, and the ring
// around its largest value.
std::vector<uint32_t> paint_plot(const PanelPlot& plot, const ChartInk& ink, const ChartTime& time,
                                 double line_width) {
  const ChartPanelPlace& place = plot.place;
  const int rx0 = plot.x0, ry0 = plot.y0;
  PlotRaster raster(plot.x1 - rx0, plot.y1 - ry0, plot.rows);
  const int last_row = place.bottom - 1 - ry0, last_column = place.right - 1 - rx0;
  for (int k = 1; k <= plot.axis.count; ++k) {
    const int row = crisp(place.y(k * plot.axis.ticks.step), place.top, place.bottom - 1) - ry0;
    for (int c = place.left - rx0; c <= last_column; ++c) raster.blend(c, row, ink.grid_rgb, 1.0);
  }
  for (int k = 1; k <= time.ticks; ++k) {
    const int column = crisp(place.x(k * time.axis.ticks.step * time.axis.unit.seconds), place.left,
                             place.right - 1) -
                       rx0;
    for (int r = place.top - ry0; r <= last_row; ++r) raster.blend(column, r, ink.grid_rgb, 1.0);
  }
  // The axes just outside the plot: the value axis left of it, the time axis under it.
  for (int r = place.top - ry0; r <= place.bottom - ry0; ++r)
    raster.blend(place.left - 1 - rx0, r, ink.axis_rgb, 1.0);
  for (int c = place.left - 1 - rx0; c <= last_column; ++c)
    raster.blend(c, place.bottom - ry0, ink.axis_rgb, 1.0);

  fill_under_polyline(raster, plot.points, place.y(0) - ry0, plot.line_rgb, plot.fill_share);
  stroke_polyline(raster, plot.points, line_width, plot.line_rgb);
  if (!plot.points.empty() &&
      plot.points.size() * 8 <= static_cast<size_t>(place.right - place.left))
    for (const PlotPoint& point : plot.points)
      fill_disc(raster, point, Chart::point_radius, plot.line_rgb);
  if (plot.peak >= 0)
    stroke_ring(
        raster,
        {place.x(plot.series.times[plot.peak]) - rx0, place.y(plot.series.values[plot.peak]) - ry0},
        Chart::peak_ring_radius, Chart::peak_ring_width, ink.text_rgb);
  return std::move(raster.words);
}

// A screen that takes no such image: the same lines, plain.
void draw_plain_plot(const Canvas& canvas, const PanelPlot& plot, const ChartInk& ink) {
  const ChartPanelPlace& place = plot.place;
  const std::vector<PlotPoint>& points = plot.points;
  const unsigned long series_pixel = rgb_pixel(canvas, plot.line_rgb);
  draw_line(canvas, rgb_pixel(canvas, ink.axis_rgb), place.left - 1, place.top, place.left - 1,
            place.bottom);
  draw_line(canvas, rgb_pixel(canvas, ink.axis_rgb), place.left - 1, place.bottom, place.right - 1,
            place.bottom);
  for (size_t k = 0; k + 1 < points.size(); ++k)
    draw_line(canvas, series_pixel, plot.x0 + static_cast<int>(points[k].x),
              plot.y0 + static_cast<int>(points[k].y), plot.x0 + static_cast<int>(points[k + 1].x),
              plot.y0 + static_cast<int>(points[k + 1].y));
  if (plot.peak >= 0)
    outline_box(canvas, ink.text_pixel, static_cast<int>(place.x(plot.series.times[plot.peak])) - 5,
                static_cast<int>(place.y(plot.series.values[plot.peak])) - 5, 10, 10);
}

// The header: the title over the plot's left end, the largest value at its right end, and
// `note` (when not empty) centred between them.
void draw_panel_header(const Canvas& canvas, const Style& style, const PanelPlot& plot,
                       const ChartInk& ink, const ChartTime& time, const std::string& note) {
  const ChartSeries& series = plot.series;
  const ChartPanelPlace& place = plot.place;
  const XFontStruct* font = style.font;
  const int baseline = place.top - 4 - descent(style);
  draw_text_line(canvas, font, ink.text_pixel, place.left, baseline, series.title);
  int header_free_right = place.right;
  if (plot.peak >= 0) {
    const std::string stated =
        "max " + fixed(series.values[plot.peak], series.decimals) + " " + series.unit + " at " +
        fixed(series.times[plot.peak] / time.axis.unit.seconds, time.axis.ticks.decimals) + " " +
        time.axis.unit.name;
    const int w = text_width(style, stated);
    header_free_right = place.right - w;
    draw_text_line(canvas, font, ink.text_pixel, header_free_right, baseline, stated);
  }
  if (!note.empty()) {
    // Centred over the plot, within what the title and the largest value leave.
    const int free_left = place.left + text_width(style, series.title) + 16;
    const int free_right = header_free_right - 16;
    const int w = std::min(text_width(style, note), free_right - free_left);
    const int at = std::clamp((place.left + place.right - w) / 2, free_left,
                              std::max(free_left, free_right - w));
    draw_fitted_line(canvas, font, ink.label_pixel, at, baseline, note, free_right - at);
  }
}

// The value labels, right-aligned left of the axis, each centred on its grid line.
void draw_value_labels(const Canvas& canvas, const Style& style, const PanelPlot& plot,
                       const ChartInk& ink) {
  for (int k = 0; k <= plot.axis.count; k += plot.axis.label_every) {
    const std::string label = value_label(plot.axis, k, plot.series.unit);
    const int label_y = static_cast<int>(std::lround(plot.place.y(k * plot.axis.ticks.step)));
    draw_text_line(canvas, style.font, ink.label_pixel,
                   plot.place.left - 6 - text_width(style, label),
                   label_y + (ascent(style) - descent(style)) / 2, label);
  }
}

// The time labels under the last plot, each centred on its tick, the unit on the last; a label
// that would run into the one before is left out.
void draw_time_labels(const Canvas& canvas, const Style& style, const Chart& chart,
                      const ChartPanelPlace& last, const ChartTime& time, const ChartInk& ink) {
  const TimeAxis& axis = time.axis;
  const int baseline = last.bottom + 3 + ascent(style);
  const int p = inner_margin();
  int drawn_right = -1 << 20;
  for (int k = 0; k <= time.ticks; ++k) {
    std::string label = fixed(k * axis.ticks.step, axis.ticks.decimals);
    if (k == time.ticks) label += std::string(" ") + axis.unit.name;
    const int w = text_width(style, label);
    const int centre =
        static_cast<int>(std::lround(last.x(k * axis.ticks.step * axis.unit.seconds)));
    const int at = std::clamp(centre - w / 2, chart.x + p, chart.right - p - w);
    if (at < drawn_right + 8) continue;
    draw_text_line(canvas, style.font, ink.label_pixel, at, baseline, label);
    drawn_right = at + w;
  }
}

}  // namespace

void Chart::draw() {
  if (!visible) return;
  const Canvas canvas = this->canvas();
  const Style style = styles->find_style(style_name);

  // The face, and the colours that read on it.
  Style face = style;
  face.fill_rgb = base_rgb;
  face.fill_pixel = rgb_pixel(canvas, base_rgb);
  face.has_rgb = true;
  fill_rounded_box(canvas, face, x, y, right, bottom);
  const std::vector<Rgb> face_rows = painted_face_rows(face, x, y, right, bottom);
  outline_rounded_box(canvas, style, x, y, right, bottom);
  const ChartInk ink = chart_ink(canvas, style, base_rgb, muted_rgb);

  const std::vector<ChartPanelPlace> places = layout(style);
  bool any_value = false;
  for (const ChartSeries& series : panels) any_value = any_value || point_count(series) > 0;
  if (places.empty() || !any_value) {
    Style message = style;
    message.text_pixel = ink.label_pixel;
    draw_centred_text(canvas, message, x, y, right, bottom, text);
    flush_drawing(canvas);
    return;
  }

  const ChartPanelPlace& first = places.front();
  ChartTime time{time_axis(first.time_end, first.right - first.left), 0};
  time.ticks = time_tick_count(time.axis);
  const int lh = line_height(style);
  const std::string no_note;

  // Nothing past this can be seen: the raster stops there, however large the window.
  int32_t seen_width = 0, seen_height = 0;
  drawing_extent(canvas.display, canvas.drawable, seen_width, seen_height);
  for (size_t i = 0; i < places.size(); ++i) {
    const PanelPlot plot =
        panel_plot(*this, panels[i], places[i], face_rows, ink, lh, seen_width, seen_height);
    std::vector<double> from = painted_from(plot, ink, time, line_width);
    if (kept_plots.size() <= i) kept_plots.resize(i + 1);
    KeptPlot& kept = kept_plots[i];
    if (kept.painted_from != from) {
      kept.words = paint_plot(plot, ink, time, line_width);
      kept.painted_from = std::move(from);
    }
    if (!put_pixels(canvas, plot.x0, plot.y0, plot.x1 - plot.x0, plot.y1 - plot.y0, kept.words,
                    &kept))
      draw_plain_plot(canvas, plot, ink);
    if (style.font == nullptr) continue;
    draw_panel_header(canvas, style, plot, ink, time, i == 0 ? note : no_note);
    draw_value_labels(canvas, style, plot, ink);
  }
  if (style.font != nullptr) draw_time_labels(canvas, style, *this, places.back(), time, ink);
  flush_drawing(canvas);
}
