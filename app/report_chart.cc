#include "app/report_chart.h"

#include <algorithm>

#include "app/window_handles.h"
#include "frame/format_message.h"
#include "frame/rgb.h"
#include "frame/themes.h"
#include "saved/series_colours.h"
#include "widgets/chart.h"

namespace {

ChartSeries empty_series(const char* title, const char* unit, Rgb colour) {
  // Made with its strings, not assigned them: g++ 12 at -O3 takes an assignment from a
  // literal here for an overlapping copy (-Wrestrict) and breaks the Release build.
  return ChartSeries{.title = title, .unit = unit, .decimals = 1, .times = {}, .values = {},
                     .colour = colour, .bucket = 1, .in_last_bucket = 0};
}

Rgb rgb_of(PaletteColour colour) { return {colour.red, colour.green, colour.blue}; }

// The colours of the saved plot's curves (saved/series_colours.h).
ChartSeries cpu_series() {
  return empty_series("CPU", "%", rgb_of(cpu_series_colour(active_theme)));
}
ChartSeries rss_series() {
  return empty_series("RSS", "MB", rgb_of(rss_series_colour(active_theme)));
}

// Seconds as the note says them: tenths below a minute, whole seconds above.
std::string seconds_text(double seconds) {
  if (seconds < 60) return format_message("%.1f s", seconds);
  return format_message("%.0f s", seconds);
}

constexpr const char no_samples_text[] = "no samples";

// How much of the recording the chart holds: while it runs, a sample adds its point and no more.
struct ChartedRecording {
  int points = 0;                  // the recording's points in the chart
  long long samples_per_point = 0;  // as they were then; merged points draw anew
};
ChartedRecording charted;

}  // namespace

void show_recording_chart(const Recording& recording, bool live) {
  if (report_chart == nullptr) return;
  const int taken =
      std::min<int>(recording.point_count, static_cast<int>(recording.elapsed_s.size()));
  // Points that merged, or a last point that gathers samples, change what was charted.
  if (!live || report_chart->panels.size() != 2 || taken < charted.points ||
      recording.samples_per_point != 1 || charted.samples_per_point != 1) {
    report_chart->panels = {cpu_series(), rss_series()};
    charted = {0, recording.samples_per_point};
  }
  ChartSeries& cpu = report_chart->panels[0];
  ChartSeries& rss = report_chart->panels[1];
  for (int i = charted.points; i < taken; ++i) {
    const double at = recording.elapsed_s[static_cast<size_t>(i)];
    if (i > 0) append_chart_point(cpu, at, recording.cpu[static_cast<size_t>(i)]);
    append_chart_point(rss, at, recording.rss_mb[static_cast<size_t>(i)]);
  }
  charted.points = taken;
  report_chart->text = no_samples_text;
  report_chart->time_span = 0;
  report_chart->note.clear();
  if (!live || taken == 0) return;
  // The axis spans the planned recording (count x interval, as the header reckons it) and the
  // note counts down to its end; a recording to the command's end has no planned end.
  const double elapsed = recording.elapsed_s[static_cast<size_t>(taken - 1)];
  if (recording.until_exit) {
    report_chart->note = seconds_text(elapsed) + " elapsed, until the command ends";
  } else if (recording.sample_limit > 0) {
    const double span = static_cast<double>(recording.sample_limit) * recording.interval;
    report_chart->time_span = span;
    report_chart->note = seconds_text(elapsed) + " elapsed, " +
                         seconds_text(std::max(span - elapsed, 0.0)) + " left";
  } else {
    report_chart->note = seconds_text(elapsed) + " elapsed";
  }
}

void clear_recording_chart() {
  if (report_chart == nullptr) return;
  report_chart->panels.clear();
  charted = {};
  report_chart->text = no_samples_text;
  report_chart->time_span = 0;
  report_chart->note.clear();
}
