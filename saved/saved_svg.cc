// The saved plot: a heading (the command, wrapped over up to three lines, or the process's name)
// and a line under it (the process id, the date, the sample count, how the command ended), then
// CPU % above RSS (MB), each against the elapsed time on the same x axis, from 0 to the first
// tick at or after the last sample. Each chart has its grid at round values, its curve over a
// faint fill, and its peak ringed and named in the chart's header.
//
// The first sample's CPU figure measures nothing (there is no sample before it), so the CPU
// curve starts at the second sample. A series that is 0 throughout is drawn just above its axis,
// with no ring. A tree of several command names gets its CPU chart as stacked bands of the names
// (svg_cpu_stack.h) with a legend under it, and the tree's CPU per sample as a line over them.
//
// However many samples there are, the curves stay a few thousand points: past
// svg_all_points_limit each pixel column keeps its lowest and highest sample, in the order they
// were taken, so that no spike is lost.
//
// Written to look the same in every renderer (librsvg, browsers, ImageMagick's own): each
// element carries its own fill and stroke (ImageMagick does not hand a group's fill down to
// what is in it, and outlines text and shapes in black unless told not to), every colour is
// opaque (svg_colours.h), and drawn text goes through drawn_text.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "frame/themes.h"
#include "saved/saved_figures.h"
#include "saved/saved_recording.h"
#include "saved/svg_colours.h"
#include "saved/svg_cpu_stack.h"
#include "saved/svg_plot_layout.h"
#include "saved/svg_text.h"

namespace {

// As much of a command as the heading's bold 17-unit text fits across the charts on one line,
// at the width of an average character of a command line (a string of "m" would still run
// over), and how many lines it may take.
constexpr size_t heading_characters = 64;
constexpr size_t heading_lines_most = 3;

// How far above its axis a series of zeros is drawn, clear of the axis line.
constexpr double flat_lift = 3;

constexpr char no_cpu_figure[] = "no CPU figure from one sample";

std::string fixed(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, finite_or_zero(value));
  return text;
}

// A chart's value scale and where its samples land.
struct Chart {
  PlotArea area;
  AxisTicks ticks;
  const TimeAxis* time;
  bool flat = false;  // the series is 0 throughout
  double x(double seconds) const {
    const double share = std::clamp(finite_or_zero(seconds) / time->end_s, 0.0, 1.0);
    return area.left + share * (area.right - area.left);
  }
  double y(double value) const {
    const double share = std::clamp(finite_or_zero(value) / ticks.end, 0.0, 1.0);
    return area.bottom - share * (area.bottom - area.top);
  }
  // Where a sample of the series is drawn.
  double series_y(double value) const { return flat ? area.bottom - flat_lift : y(value); }
};

void append_point(std::string& points, double x, double y) {
  char text[40];
  std::snprintf(text, sizeof text, "%.1f,%.1f ", x, y);
  points += text;
}

// The samples a curve is drawn through from sample `first` on: every sample up to the limit,
// else per pixel column its lowest and highest sample in the order taken.
template <typename Value>
std::vector<int> curve_indices(const Recording& recording, const Chart& chart, int first,
                               const Value& value) {
  std::vector<int> indices;
  const int n = recording.point_count;
  if (n - first <= svg_all_points_limit) {
    for (int i = first; i < n; ++i) indices.push_back(i);
    return indices;
  }
  int column = -1;
  int low = first;
  int high = first;
  auto flush = [&] {
    if (column < 0) return;
    indices.push_back(std::min(low, high));
    if (low != high) indices.push_back(std::max(low, high));
  };
  for (int i = first; i < n; ++i) {
    const int here = static_cast<int>(chart.x(recording.elapsed_s[i]) - chart.area.left);
    if (here != column) {
      flush();
      column = here;
      low = high = i;
      continue;
    }
    if (value(i) < value(low)) low = i;
    if (value(i) > value(high)) high = i;
  }
  flush();
  return indices;
}

template <typename Value>
std::string curve_points(const Recording& recording, const Chart& chart, int first,
                         const Value& value) {
  std::string points;
  for (int i : curve_indices(recording, chart, first, value))
    append_point(points, chart.x(recording.elapsed_s[i]), chart.series_y(value(i)));
  return points;
}

struct TextStyle {
  double size;
  PaletteColour colour;
  const char* anchor = nullptr;  // "end", "middle"; start when null
  bool bold = false;
};

// One text element; `text` is markup already (drawn_text).
void write_text(double x, double y, const TextStyle& style, const std::string& text, FILE* out) {
  std::fprintf(out, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"%g\"%s", x, y, style.size,
               style.bold ? " font-weight=\"bold\"" : "");
  if (style.anchor != nullptr) std::fprintf(out, " text-anchor=\"%s\"", style.anchor);
  std::fprintf(out, " fill=\"%s\" stroke=\"none\">%s</text>\n", hex(style.colour).c_str(),
               text.c_str());
}

// The time as the labels show it, with its unit when that is seconds.
std::string time_with_unit(const TimeAxis& time, double seconds) {
  return time_label(time, seconds) + (time.style == TimeAxis::Seconds ? " s" : "");
}

// "max 348.0 % at 1.0 s"; a series of zeros has no moment that peaks.
std::string peak_text(const Chart& chart, double value, const char* unit, double at_s) {
  std::string text = "max " + fixed(value, 1) + " " + unit;
  if (!chart.flat) text += " at " + time_with_unit(*chart.time, at_s);
  return text;
}

// The chart's title and peak above it, and its face.
void write_face(const Chart& chart, const char* title, const std::string& peak,
                PaletteColour peak_colour, const PlotColours& colours, FILE* out) {
  const PlotArea& a = chart.area;
  write_text(a.left, a.top - 10, {13, colours.text, nullptr, true}, title, out);
  write_text(a.right, a.top - 10, {12, readable_on_plot(peak_colour, colours), "end"},
             drawn_text(peak, 200), out);
  std::fprintf(out,
               "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"%s\" stroke=\"none\"/>\n",
               a.left, a.top, a.right - a.left, a.bottom - a.top, hex(colours.panel).c_str());
}

int value_tick_count(const Chart& chart) {
  return static_cast<int>(std::lround(chart.ticks.end / chart.ticks.step));
}

int time_tick_count(const TimeAxis& time) {
  return static_cast<int>(std::lround(time.end_s / time.step_s));
}

// The grid lines at the value and time ticks, as one path.
void write_grid(const Chart& chart, const PlotColours& colours, FILE* out) {
  const PlotArea& a = chart.area;
  std::string path;
  char step[96];
  for (int k = 1; k <= value_tick_count(chart); ++k) {
    std::snprintf(step, sizeof step, "M%g,%.1fH%g", a.left, chart.y(k * chart.ticks.step), a.right);
    path += step;
  }
  for (int k = 1; k <= time_tick_count(*chart.time); ++k) {
    std::snprintf(step, sizeof step, "M%.1f,%gV%g", chart.x(k * chart.time->step_s), a.top,
                  a.bottom);
    path += step;
  }
  std::fprintf(out,
               "<path d=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"1\" "
               "shape-rendering=\"crispEdges\"/>\n",
               path.c_str(), hex(mixed(colours.panel, colours.text, 0.12)).c_str());
}

// Values on the left, times below.
void write_tick_labels(const Chart& chart, const PlotColours& colours, FILE* out) {
  const PlotArea& a = chart.area;
  for (int k = 0; k <= value_tick_count(chart); ++k)
    write_text(a.left - 6, chart.y(k * chart.ticks.step) + 4, {11, colours.muted, "end"},
               fixed(k * chart.ticks.step, chart.ticks.decimals), out);
  for (int k = 0; k <= time_tick_count(*chart.time); ++k) {
    const double seconds = k * chart.time->step_s;
    const std::string label = time_label(*chart.time, seconds);
    // Centred on its tick, but never cut at the plot's right edge.
    const double half = estimated_text_width(label, 11) / 2;
    const double x = std::min(chart.x(seconds), svg_plot_width - 4 - half);
    write_text(x, a.bottom + 16, {11, colours.muted, "middle"}, label, out);
  }
}

void write_axes(const Chart& chart, const PlotColours& colours, FILE* out) {
  const PlotArea& a = chart.area;
  std::fprintf(out,
               "<path d=\"M%g,%gV%gH%g\" fill=\"none\" stroke=\"%s\" stroke-width=\"1\" "
               "shape-rendering=\"crispEdges\"/>\n",
               a.left, a.top, a.bottom, a.right,
               hex(mixed(colours.panel, colours.text, 0.55)).c_str());
}

void write_peak_ring(const Chart& chart, double x, double y, const PlotColours& colours,
                     FILE* out) {
  if (chart.flat) return;
  std::fprintf(out,
               "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"5\" fill=\"none\" stroke=\"%s\" "
               "stroke-width=\"2\"/>\n",
               x, y, hex(colours.text).c_str());
}

// The series' line through `points` (curve_points from sample `first` on), with a dot at each
// sample when there are few.
template <typename Value>
void write_line(const Recording& recording, const Chart& chart, const std::string& points,
                int first, const Value& value, PaletteColour colour, double width, double dot,
                FILE* out) {
  std::fprintf(out,
               "<polyline points=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"%g\" "
               "stroke-linejoin=\"round\" stroke-linecap=\"round\"/>\n",
               points.c_str(), hex(colour).c_str(), width);
  if (recording.point_count >= 60) return;
  for (int i = first; i < recording.point_count; ++i)
    std::fprintf(out, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"%g\" fill=\"%s\" stroke=\"none\"/>\n",
                 chart.x(recording.elapsed_s[i]), chart.series_y(value(i)), dot,
                 hex(colour).c_str());
}

struct SeriesText {
  const char* title;  // "CPU %"
  const char* unit;   // "%", "MB" in the peak label
  const char* none;   // in place of the peak when no sample is drawn
};

// One series: its face, a faint fill below the curve (the grid drawn over it, as through a
// tint), the ticks, the curve and the ring at its peak. Samples before `first` are not drawn;
// with none left the chart says so.
template <typename Value>
void write_series_chart(const Recording& recording, const Chart& chart, const SeriesText& text,
                        int first, int peak_at, const Value& value, PaletteColour colour,
                        const PlotColours& colours, FILE* out) {
  const PlotArea& a = chart.area;
  const bool drawn = first < recording.point_count;
  const double peak_s = drawn ? finite_or_zero(recording.elapsed_s[peak_at]) : 0;
  write_face(chart, text.title,
             drawn ? peak_text(chart, value(peak_at), text.unit, peak_s) : std::string(text.none),
             colour, colours, out);
  const std::string points = drawn ? curve_points(recording, chart, first, value) : "";
  if (drawn) {
    std::fprintf(out, "<polygon points=\"%.1f,%g %s%.1f,%g\" fill=\"%s\" stroke=\"none\"/>\n",
                 chart.x(recording.elapsed_s[first]), a.bottom, points.c_str(),
                 chart.x(recording.elapsed_s[recording.point_count - 1]), a.bottom,
                 hex(mixed(colours.panel, colour, svg_fill_share)).c_str());
  }
  write_grid(chart, colours, out);
  write_tick_labels(chart, colours, out);
  if (drawn) write_line(recording, chart, points, first, value, colour, 1.5, 2.5, out);
  write_axes(chart, colours, out);
  if (drawn) write_peak_ring(chart, chart.x(peak_s), chart.series_y(value(peak_at)), colours, out);
}

// The names' bands, each from its top edge back along the top of the band below it, then the
// tree's CPU per sample over them.
void write_stacked_cpu_chart(const Recording& recording, const Chart& chart, const CpuStack& stack,
                             const RecordingPeaks& peaks, const PlotColours& colours, FILE* out) {
  auto cpu = [&](int i) { return finite_or_zero(recording.cpu[i]); };
  const bool drawn = recording.point_count > 1;
  const double peak_s = drawn ? finite_or_zero(recording.elapsed_s[peaks.cpu_at]) : 0;
  write_face(chart, "CPU %",
             drawn ? peak_text(chart, peaks.cpu, "%", peak_s) : std::string(no_cpu_figure),
             colours.text, colours, out);
  write_grid(chart, colours, out);
  const size_t n = stack.points.size();
  auto x_of = [&](size_t p) { return chart.x(recording.elapsed_s[stack.points[p]]); };
  std::vector<double> below(n, 0.0);
  std::vector<double> above(n, 0.0);
  for (const StackBand& band : stack.bands) {
    for (size_t p = 0; p < n; ++p) above[p] = below[p] + band.percent[p];
    std::string points;
    for (size_t p = 0; p < n; ++p)
      append_point(points, x_of(p), chart.y(above[p]));
    for (size_t p = n; p-- > 0;) append_point(points, x_of(p), chart.y(below[p]));
    std::fprintf(out,
                 "<polygon points=\"%s\" fill=\"%s\" stroke=\"%s\" stroke-width=\"0.75\" "
                 "stroke-linejoin=\"round\"/>\n",
                 points.c_str(), hex(band.colour).c_str(), hex(colours.panel).c_str());
    below = above;
  }
  write_tick_labels(chart, colours, out);
  if (drawn) {
    // A halo in the chart's face keeps the line clear of bands as light as itself.
    const std::string points = curve_points(recording, chart, 1, cpu);
    std::fprintf(out,
                 "<polyline points=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"3.5\" "
                 "stroke-linejoin=\"round\" stroke-linecap=\"round\"/>\n",
                 points.c_str(), hex(colours.panel).c_str());
    write_line(recording, chart, points, 1, cpu, colours.text, 1.25, 2, out);
  }
  write_axes(chart, colours, out);
  if (drawn) write_peak_ring(chart, chart.x(peak_s), chart.series_y(peaks.cpu), colours, out);
}

// One entry per band, bottom band first, and one for the line: a swatch and the name, on one
// row across the chart. Names are cut (with "…") only when the row would not fit otherwise.
void write_legend(const PlotLayout& layout, const CpuStack& stack, const PlotColours& colours,
                  FILE* out) {
  constexpr double font = 11;
  constexpr double swatch = 10;
  constexpr double gap = 16;
  std::vector<std::string> names;
  std::vector<const StackBand*> listed;
  for (const StackBand& band : stack.bands) {
    if (!band.in_legend) continue;
    names.push_back(band.name);
    listed.push_back(&band);
  }
  names.push_back("total");
  const double room = layout.cpu.right - layout.cpu.left;
  size_t limit = 16;  // comm names are at most 15 bytes
  std::vector<std::string> shown;
  for (;;) {
    shown.clear();
    double width = 0;
    for (const std::string& name : names) {
      // Measured as it is drawn: cut names end in one character more, the ellipsis.
      const std::vector<std::string> cut = wrapped_lines(name, limit, 1);
      const std::string text = cut.empty() ? std::string() : cut[0];
      width += swatch + 4 + estimated_text_width(text, font) + gap;
      shown.push_back(text);
    }
    if (width - gap <= room || limit <= 2) break;
    --limit;
  }
  double x = layout.cpu.left;
  const double y = layout.legend_y;
  for (size_t e = 0; e < shown.size(); ++e) {
    if (e < listed.size()) {
      std::fprintf(out,
                   "<rect x=\"%.1f\" y=\"%.1f\" width=\"%g\" height=\"%g\" fill=\"%s\" "
                   "stroke=\"none\"/>\n",
                   x, y - swatch + 1, swatch, swatch, hex(listed[e]->colour).c_str());
    } else {
      std::fprintf(out,
                   "<path d=\"M%.1f,%.1fh%g\" fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\"/>\n",
                   x, y - swatch / 2 + 1, swatch, hex(colours.text).c_str());
    }
    write_text(x + swatch + 4, y, {font, colours.text}, drawn_text(shown[e], 64), out);
    x += swatch + 4 + estimated_text_width(shown[e], font) + gap;
  }
}

std::string command_end_text(const Recording& recording) {
  if (!recording.command) return "";
  switch (recording.end.kind) {
    case CommandEnd::Exited:
      return " \xC2\xB7 exit status " + std::to_string(recording.end.code);
    case CommandEnd::Signalled:
      return " \xC2\xB7 ended by signal " + std::to_string(recording.end.code);
    case CommandEnd::StillRunning:
      return " \xC2\xB7 still running when sampling ended";
    case CommandEnd::NotStarted:
      break;
  }
  return "";
}

// The name of a --pid recording's process: the one name it saw.
const std::string* process_name(const Recording& recording) {
  if (recording.command || recording.names.size() != 1) return nullptr;
  return &recording.names[0].name;
}

// The heading's lines, raw: the command wrapped, or the process's name or id.
std::vector<std::string> heading_lines(const Recording& recording) {
  std::vector<std::string> lines;
  if (recording.command)
    lines = wrapped_lines(*recording.command, heading_characters, heading_lines_most);
  else if (const std::string* name = process_name(recording))
    lines.push_back(*name);
  else
    lines.push_back("process " + std::to_string(recording.pid));
  if (lines.empty()) lines.emplace_back();
  return lines;
}

}  // namespace

void write_saved_svg(const Recording& recording, FILE* out) {
  const PlotColours colours = plot_colours_for(active_theme);
  const int n = recording.point_count;
  const double last_s = n > 0 ? finite_or_zero(recording.elapsed_s[n - 1]) : 0;
  const std::vector<std::string> heading = heading_lines(recording);
  const bool stacked = recording.command && n > 1 && cpu_stack_wanted(recording);
  PlotLayout layout = plot_layout(static_cast<int>(heading.size()), stacked);
  const TimeAxis time = time_axis_for(last_s, recording.interval);
  const RecordingPeaks peaks = recording_peaks(recording);
  auto cpu = [&](int i) { return finite_or_zero(recording.cpu[i]); };
  Chart cpu_chart{layout.cpu, ticks_up_to(peaks.cpu, 5), &time};
  cpu_chart.flat = !(peaks.cpu > 0);
  // The bands stand at the line's own points; a name is a band of its own where it is a pixel
  // high somewhere.
  CpuStack stack;
  if (stacked) {
    const double pixel = cpu_chart.ticks.end / (cpu_chart.area.bottom - cpu_chart.area.top);
    stack = cpu_stack(recording, colours, curve_indices(recording, cpu_chart, 1, cpu), pixel);
    if (!stack.drawn()) {
      layout = plot_layout(static_cast<int>(heading.size()), false);
      cpu_chart.area = layout.cpu;
    }
  }
  const std::string process = "process " + std::to_string(recording.pid);
  const std::string date = utc_time_text(recording.started, "%Y-%m-%d %H:%M:%S UTC");
  const std::string* name = process_name(recording);

  std::fprintf(out,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
               "viewBox=\"0 0 %d %d\" font-family=\"DejaVu Sans, Verdana, sans-serif\" "
               "fill=\"%s\">\n",
               layout.width, layout.height, layout.width, layout.height, hex(colours.text).c_str());
  std::string title = process;
  if (recording.command)
    title = xml_text(*recording.command, 400);
  else if (name != nullptr)
    title = xml_text(*name, 64) + " (" + process + ")";
  std::fprintf(out, "<title>sparkrec: %s, %s</title>\n", title.c_str(), date.c_str());
  std::fprintf(out, "<rect width=\"100%%\" height=\"100%%\" fill=\"%s\" stroke=\"none\"/>\n",
               hex(colours.background).c_str());
  for (size_t line = 0; line < heading.size(); ++line)
    write_text(layout.cpu.left, layout.heading_y + line * svg_heading_line_step,
               {17, colours.text, nullptr, true}, drawn_text(heading[line], 1000), out);
  std::string details =
      (recording.command || name != nullptr ? process + " \xC2\xB7 " : std::string()) + date +
      " \xC2\xB7 " + std::to_string(n) + (n == 1 ? " sample" : " samples") + ", " +
      shortest_number_text(recording.interval) + " s apart" + command_end_text(recording);
  write_text(layout.cpu.left, layout.details_y, {12, colours.muted}, drawn_text(details, 1000),
             out);
  if (n == 0) {
    std::fputs("</svg>\n", out);
    return;
  }

  auto rss_mb = [&](int i) { return recording.rss_kb[i] / 1024.0; };
  Chart rss_chart{layout.rss, ticks_up_to(peaks.rss_kb / 1024.0, 5), &time};
  rss_chart.flat = !(peaks.rss_kb > 0);
  if (stack.drawn()) {
    write_stacked_cpu_chart(recording, cpu_chart, stack, peaks, colours, out);
    write_legend(layout, stack, colours, out);
  } else {
    write_series_chart(recording, cpu_chart, {"CPU %", "%", no_cpu_figure}, 1, peaks.cpu_at, cpu,
                       colours.cpu, colours, out);
  }
  write_series_chart(recording, rss_chart, {"RSS (MB)", "MB", ""}, 0, peaks.rss_at, rss_mb,
                     colours.rss, colours, out);
  write_text((layout.rss.left + layout.rss.right) / 2, layout.height - 12,
             {12, colours.muted, "middle"},
             std::string("elapsed time (") + time_axis_unit(time) + ")", out);
  std::fputs("</svg>\n", out);
}
