// The saved plot: a heading (the command or process, the date, the sample count and how the
// command ended), then CPU % above RSS (MB), each against the elapsed time on the same x axis,
// from 0 to the last sample. Each chart has its grid at round values, its curve with a faint
// fill below, and its peak ringed and named in the chart's header.
//
// However many samples there are, the curves stay a few thousand points: past
// svg_all_points_limit each pixel column keeps its lowest and highest sample, in the order they
// were taken, so that no spike is lost. Colours come from the active theme, or a light default.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "frame/themes.h"
#include "recorder/valid_utf8.h"
#include "saved/saved_figures.h"
#include "saved/saved_recording.h"
#include "saved/svg_plot_layout.h"

namespace {

struct PlotColours {
  PaletteColour background;
  PaletteColour panel;  // the charts' face
  PaletteColour text;
  PaletteColour muted;  // tick labels, the heading's second line
  PaletteColour cpu;
  PaletteColour rss;
};

// Without a theme: white, with the blue and orange that print and project well.
constexpr PlotColours default_colours = {
    {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}, {0x1F, 0x23, 0x28},
    {0x59, 0x63, 0x6E}, {0x1F, 0x77, 0xB4}, {0xD9, 0x5F, 0x02},
};

PlotColours plot_colours() {
  if (active_theme == nullptr) return default_colours;
  const Palette& p = active_theme->palette;
  return {p.background, p.surface, p.foreground, p.muted, p.blue, p.orange};
}

// `amount` of the way from `from` to `to`.
PaletteColour mixed(PaletteColour from, PaletteColour to, double amount) {
  auto channel = [&](uint8_t a, uint8_t b) {
    return static_cast<uint8_t>(std::lround(a + (b - a) * amount));
  };
  return {channel(from.red, to.red), channel(from.green, to.green), channel(from.blue, to.blue)};
}

std::string hex(PaletteColour colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.red, colour.green, colour.blue);
  return text;
}

// Text for an XML text node or attribute: markup characters as entities, line breaks and tabs
// as blanks, and what XML cannot hold (other control characters, bytes that are not UTF-8,
// U+FFFE and U+FFFF) as U+FFFD. At most `limit` characters; a longer text ends in "…".
std::string xml_text(std::string_view text, size_t limit) {
  std::string out;
  size_t characters = 0;
  for (size_t at = 0; at < text.size(); ++characters) {
    if (characters == limit) {
      out += "\xE2\x80\xA6";
      break;
    }
    char32_t code_point = 0;
    const size_t length = utf8_sequence_at(text, at, code_point);
    if (length == 0) {
      out += utf8_replacement;
      ++at;
      continue;
    }
    if (code_point == '&')
      out += "&amp;";
    else if (code_point == '<')
      out += "&lt;";
    else if (code_point == '>')
      out += "&gt;";
    else if (code_point == '"')
      out += "&quot;";
    else if (code_point == '\'')
      out += "&apos;";
    else if (code_point == '\t' || code_point == '\n' || code_point == '\r')
      out += ' ';
    else if (code_point < 0x20 || code_point == 0xFFFE || code_point == 0xFFFF)
      out += utf8_replacement;
    else
      out.append(text.data() + at, length);
    at += length;
  }
  return out;
}

std::string fixed(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, finite_or_zero(value));
  return text;
}

// As much of a command as the heading's bold 17-unit text fits across the charts, at the width
// of an average character of a command line (a string of "m" would still run over).
constexpr size_t heading_characters = 64;

// Elapsed time shown in seconds, or in minutes or hours for a long recording.
struct TimeUnit {
  const char* name;
  double seconds;
};

TimeUnit time_unit_for(double seconds) {
  if (seconds >= 36000) return {"h", 3600};
  if (seconds >= 600) return {"min", 60};
  return {"s", 1};
}

// The x axis runs from 0 to the last sample, its ticks at round values within it.
struct TimeAxis {
  double end_s = 1;  // seconds at the right edge
  TimeUnit unit{"s", 1};
  double step = 1;  // in the unit
  int decimals = 0;
};

TimeAxis time_axis(const Recording& recording) {
  TimeAxis axis;
  double last = recording.taken > 0 ? finite_or_zero(recording.elapsed_s[recording.taken - 1]) : 0;
  // One sample (or all at one moment) is drawn at the left edge of an axis one interval long.
  if (!(last > 0)) last = recording.interval > 0 ? recording.interval : 1;
  axis.end_s = last;
  axis.unit = time_unit_for(last);
  const AxisTicks ticks = ticks_up_to(last / axis.unit.seconds, 8);
  axis.step = ticks.step;
  axis.decimals = ticks.decimals;
  return axis;
}

// A chart's value scale and where its samples land.
struct Chart {
  PlotArea area;
  AxisTicks ticks;
  const TimeAxis* time;
  double x(double seconds) const {
    const double share = std::clamp(finite_or_zero(seconds) / time->end_s, 0.0, 1.0);
    return area.left + share * (area.right - area.left);
  }
  double y(double value) const {
    const double share = std::clamp(finite_or_zero(value) / ticks.end, 0.0, 1.0);
    return area.bottom - share * (area.bottom - area.top);
  }
};

void append_point(std::string& points, double x, double y) {
  char text[40];
  std::snprintf(text, sizeof text, "%.1f,%.1f ", x, y);
  points += text;
}

// The curve's points: every sample up to the limit, else per pixel column its lowest and
// highest sample in the order taken.
template <typename Value>
std::string curve_points(const Recording& recording, const Chart& chart, const Value& value) {
  std::string points;
  const int n = recording.taken;
  if (n <= svg_all_points_limit) {
    for (int i = 0; i < n; ++i)
      append_point(points, chart.x(recording.elapsed_s[i]), chart.y(value(i)));
    return points;
  }
  auto emit = [&](int i) { append_point(points, chart.x(recording.elapsed_s[i]), chart.y(value(i))); };
  int column = -1;
  int low = 0;
  int high = 0;
  auto flush = [&] {
    if (column < 0) return;
    emit(std::min(low, high));
    if (low != high) emit(std::max(low, high));
  };
  for (int i = 0; i < n; ++i) {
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
  return points;
}

struct ChartText {
  const char* title;   // "CPU %"
  const char* unit;    // "%", "MB" in the peak label
  int value_decimals;  // of the peak label
};

template <typename Value>
void write_chart(const Recording& recording, const Chart& chart, const ChartText& text,
                 const PlotColours& colours, PaletteColour series, int peak_at, const Value& value,
                 bool time_labels, FILE* out) {
  const PlotArea& a = chart.area;
  const std::string grid = hex(mixed(colours.panel, colours.text, 0.12));
  const std::string axis = hex(mixed(colours.panel, colours.text, 0.55));
  const std::string colour = hex(series);
  const TimeAxis& time = *chart.time;

  std::fprintf(out, "<g>\n<text x=\"%g\" y=\"%g\" font-size=\"13\" font-weight=\"bold\">%s</text>\n",
               a.left, a.top - 10, text.title);
  const double peak_s = finite_or_zero(recording.elapsed_s[peak_at]);
  std::fprintf(out,
               "<text x=\"%g\" y=\"%g\" font-size=\"12\" text-anchor=\"end\" fill=\"%s\">"
               "max %s %s at %s %s</text>\n",
               a.right, a.top - 10, colour.c_str(), fixed(value(peak_at), text.value_decimals).c_str(),
               text.unit, fixed(peak_s / time.unit.seconds, time.decimals + 1).c_str(),
               time.unit.name);
  std::fprintf(out, "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"%s\"/>\n", a.left,
               a.top, a.right - a.left, a.bottom - a.top, hex(colours.panel).c_str());

  // The grid and the tick labels: values on the left, times below.
  std::fprintf(out, "<g stroke=\"%s\" stroke-width=\"1\" shape-rendering=\"crispEdges\">\n",
               grid.c_str());
  const int value_ticks = static_cast<int>(std::lround(chart.ticks.end / chart.ticks.step));
  for (int k = 1; k <= value_ticks; ++k) {
    const double y = chart.y(k * chart.ticks.step);
    std::fprintf(out, "<line x1=\"%g\" y1=\"%.1f\" x2=\"%g\" y2=\"%.1f\"/>\n", a.left, y, a.right, y);
  }
  const double time_end = time.end_s / time.unit.seconds;
  const int time_ticks = static_cast<int>(std::floor(time_end / time.step + 1e-9));
  for (int k = 1; k <= time_ticks; ++k) {
    const double x = chart.x(k * time.step * time.unit.seconds);
    std::fprintf(out, "<line x1=\"%.1f\" y1=\"%g\" x2=\"%.1f\" y2=\"%g\"/>\n", x, a.top, x, a.bottom);
  }
  std::fputs("</g>\n", out);
  std::fprintf(out, "<g font-size=\"11\" fill=\"%s\" text-anchor=\"end\">\n",
               hex(colours.muted).c_str());
  for (int k = 0; k <= value_ticks; ++k)
    std::fprintf(out, "<text x=\"%g\" y=\"%.1f\">%s</text>\n", a.left - 6,
                 chart.y(k * chart.ticks.step) + 4,
                 fixed(k * chart.ticks.step, chart.ticks.decimals).c_str());
  std::fputs("</g>\n", out);
  if (time_labels) {
    std::fprintf(out, "<g font-size=\"11\" fill=\"%s\" text-anchor=\"middle\">\n",
                 hex(colours.muted).c_str());
    for (int k = 0; k <= time_ticks; ++k)
      std::fprintf(out, "<text x=\"%.1f\" y=\"%g\">%s</text>\n",
                   chart.x(k * time.step * time.unit.seconds), a.bottom + 16,
                   fixed(k * time.step, time.decimals).c_str());
    std::fputs("</g>\n", out);
  }

  // The curve over a faint fill down to 0, then the axes over both.
  const std::string points = curve_points(recording, chart, value);
  const double first_x = chart.x(recording.elapsed_s[0]);
  const double last_x = chart.x(recording.elapsed_s[recording.taken - 1]);
  std::fprintf(out, "<polygon fill=\"%s\" fill-opacity=\"0.15\" points=\"%.1f,%g %s%.1f,%g\"/>\n",
               colour.c_str(), first_x, a.bottom, points.c_str(), last_x, a.bottom);
  std::fprintf(out,
               "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\" "
               "stroke-linejoin=\"round\" stroke-linecap=\"round\" points=\"%s\"/>\n",
               colour.c_str(), points.c_str());
  if (recording.taken < 60) {
    std::fprintf(out, "<g fill=\"%s\">\n", colour.c_str());
    for (int i = 0; i < recording.taken; ++i)
      std::fprintf(out, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"2.5\"/>\n",
                   chart.x(recording.elapsed_s[i]), chart.y(value(i)));
    std::fputs("</g>\n", out);
  }
  std::fprintf(out,
               "<path d=\"M%g,%gV%gH%g\" fill=\"none\" stroke=\"%s\" stroke-width=\"1\" "
               "shape-rendering=\"crispEdges\"/>\n",
               a.left, a.top, a.bottom, a.right, axis.c_str());
  std::fprintf(out,
               "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"5\" fill=\"none\" stroke=\"%s\" "
               "stroke-width=\"2\"/>\n</g>\n",
               chart.x(peak_s), chart.y(value(peak_at)), hex(colours.text).c_str());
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

}  // namespace

void write_saved_svg(const Recording& recording, FILE* out) {
  const PlotColours colours = plot_colours();
  const std::string process = "process " + std::to_string(recording.pid);
  const std::string date = utc_time_text(recording.started, "%Y-%m-%d %H:%M:%S UTC");
  const std::string heading = recording.command ? xml_text(*recording.command, heading_characters) : process;

  std::fprintf(out,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
               "viewBox=\"0 0 %d %d\" font-family=\"sans-serif\" fill=\"%s\">\n",
               svg_plot_width, svg_plot_height, svg_plot_width, svg_plot_height,
               hex(colours.text).c_str());
  std::fprintf(out, "<title>sparkrec: %s, %s</title>\n",
               recording.command ? xml_text(*recording.command, 400).c_str() : process.c_str(),
               date.c_str());
  std::fprintf(out, "<rect width=\"100%%\" height=\"100%%\" fill=\"%s\"/>\n",
               hex(colours.background).c_str());
  std::fprintf(out, "<text x=\"%g\" y=\"30\" font-size=\"17\" font-weight=\"bold\">%s</text>\n",
               svg_cpu_area.left, heading.c_str());
  const int n = recording.taken;
  std::string details = (recording.command ? process + " \xC2\xB7 " : std::string()) + date +
                        " \xC2\xB7 " + std::to_string(n) + (n == 1 ? " sample" : " samples") +
                        ", " + shortest_number_text(recording.interval) + " s apart" +
                        command_end_text(recording);
  std::fprintf(out, "<text x=\"%g\" y=\"50\" font-size=\"12\" fill=\"%s\">%s</text>\n",
               svg_cpu_area.left, hex(colours.muted).c_str(), details.c_str());
  if (n == 0) {
    std::fputs("</svg>\n", out);
    return;
  }

  const TimeAxis time = time_axis(recording);
  const RecordingPeaks peaks = recording_peaks(recording);
  auto cpu = [&](int i) { return finite_or_zero(recording.cpu[i]); };
  auto rss_mb = [&](int i) { return recording.rss_kb[i] / 1024.0; };
  const Chart cpu_chart{svg_cpu_area, ticks_up_to(peaks.cpu, 5), &time};
  const Chart rss_chart{svg_rss_area, ticks_up_to(peaks.rss_kb / 1024.0, 5), &time};
  write_chart(recording, cpu_chart, {"CPU %", "%", 1}, colours, colours.cpu, peaks.cpu_at, cpu,
              true, out);
  write_chart(recording, rss_chart, {"RSS (MB)", "MB", 1}, colours, colours.rss, peaks.rss_at,
              rss_mb, true, out);
  std::fprintf(out,
               "<text x=\"%g\" y=\"%d\" font-size=\"12\" text-anchor=\"middle\" fill=\"%s\">"
               "elapsed time (%s)</text>\n</svg>\n",
               (svg_rss_area.left + svg_rss_area.right) / 2, svg_plot_height - 12,
               hex(colours.muted).c_str(), time.unit.name);
}
