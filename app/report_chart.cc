#include "app/report_chart.h"

#include <algorithm>

#include "app/window_handles.h"
#include "frame/format_message.h"
#include "widgets/chart.h"
#include "widgets/theme_colour.h"

namespace {

// The names are moved in: GCC 12 at -O3 warns (-Wrestrict, falsely) about assigning a
// literal to a std::string that exists already.
ChartSeries empty_series(const char* title, const char* unit, Rgb colour) {
  ChartSeries series;
  series.title = std::string(title);
  series.unit = std::string(unit);
  series.colour = colour;
  return series;
}

// Without a theme, the blue and orange of the saved plot; with one, the theme's own.
ChartSeries cpu_series() {
  return empty_series("CPU", "%", theme_colour(&Palette::blue, {0x1F, 0x77, 0xB4}));
}
ChartSeries rss_series() {
  return empty_series("RSS", "MB", theme_colour(&Palette::orange, {0xD9, 0x5F, 0x02}));
}

// Seconds as the note says them: tenths below a minute, whole seconds above.
std::string seconds_text(double seconds) {
  if (seconds < 60) return format_message("%.1f s", seconds);
  return format_message("%.0f s", seconds);
}

constexpr const char no_samples_text[] = "no samples";

}  // namespace

void show_recording_chart(const Recording& recording, bool live) {
  if (report_chart == nullptr) return;
  const int taken = std::min<int>(recording.taken, static_cast<int>(recording.elapsed_s.size()));
  ChartSeries cpu = cpu_series(), rss = rss_series();
  for (int i = 0; i < taken; ++i) {
    const double at = recording.elapsed_s[static_cast<size_t>(i)];
    if (i > 0) {
      cpu.times.push_back(at);
      cpu.values.push_back(recording.cpu[static_cast<size_t>(i)]);
    }
    rss.times.push_back(at);
    rss.values.push_back(recording.rss_mb[static_cast<size_t>(i)]);
  }
  report_chart->panels = {std::move(cpu), std::move(rss)};
  report_chart->text = no_samples_text;
  report_chart->time_span = 0;
  report_chart->note.clear();
  if (!live || taken == 0) return;
  // The vectors are sized for the whole run before the first sample.
  const int planned = static_cast<int>(recording.elapsed_s.size());
  const double elapsed = recording.elapsed_s[static_cast<size_t>(taken - 1)];
  if (planned > 1 && planned >= taken) {
    const double span = (planned - 1) * recording.interval;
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
  report_chart->text = no_samples_text;
  report_chart->time_span = 0;
  report_chart->note.clear();
}
