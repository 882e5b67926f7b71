// The time axis, in seconds or on a clock's steps, on the round ticks of frame/axis_ticks.h.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "saved/svg_plot_layout.h"

namespace {

// Clock steps past 100 s, in seconds, up to a day.
constexpr double clock_steps[] = {15,   30,   60,   120,   300,   600,   900,  1200,
                                  1800, 3600, 7200, 10800, 21600, 43200, 86400};
constexpr int time_target_ticks = 8;

// Samples come on a grid a little late (a wake-up takes tens of microseconds): a last sample
// that little past a tick ends the axis on that tick instead of a whole step further. A step
// is at most a quarter of the chart, so the sample lands less than a pixel beyond the end, and
// is drawn at the end.
constexpr double late_share_of_step = 0.005;

double end_on_tick(double last, double step) {
  const double end = std::ceil(last / step - late_share_of_step) * step;
  return end > 0 ? end : step;
}

}  // namespace

TimeAxis time_axis_for(double last_s, double interval) {
  TimeAxis axis;
  double last = std::isfinite(last_s) ? last_s : 0;
  if (!(last > 0)) last = interval > 0 && std::isfinite(interval) ? interval : 1;
  if (last <= 100) {
    const AxisTicks ticks = ticks_up_to(last, time_target_ticks);
    axis.step_s = ticks.step;
    axis.end_s = end_on_tick(last, ticks.step);
    // As many decimals as the ticks need (0.5: one, 10: none); the peak's time reads alike.
    axis.decimals = ticks.decimals;
    return axis;
  }
  const double wanted = last / time_target_ticks;
  axis.step_s = 0;
  for (double step : clock_steps) {
    if (step >= wanted) {
      axis.step_s = step;
      break;
    }
  }
  if (axis.step_s == 0) axis.step_s = round_step(last / 86400, time_target_ticks) * 86400;
  axis.end_s = end_on_tick(last, axis.step_s);
  axis.style = axis.end_s >= 3600 ? TimeAxis::HoursMinutesSeconds : TimeAxis::MinutesSeconds;
  return axis;
}

std::string time_label(const TimeAxis& axis, double seconds) {
  char text[64];
  if (!std::isfinite(seconds)) seconds = 0;
  if (axis.style == TimeAxis::Seconds) {
    std::snprintf(text, sizeof text, "%.*f", axis.decimals, seconds);
    return text;
  }
  const double whole = std::round(seconds < 0 ? 0 : seconds);
  if (whole >= 9e15) {
    // Beyond what whole seconds in 64 bits hold exactly: hours only.
    std::snprintf(text, sizeof text, "%.0f:00:00", std::floor(whole / 3600));
    return text;
  }
  const long long total = static_cast<long long>(whole);
  if (axis.style == TimeAxis::MinutesSeconds)
    std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                  total % 60);
  return text;
}

const char* time_axis_unit(const TimeAxis& axis) {
  switch (axis.style) {
    case TimeAxis::MinutesSeconds:
      return "m:ss";
    case TimeAxis::HoursMinutesSeconds:
      return "h:mm:ss";
    case TimeAxis::Seconds:
      break;
  }
  return "s";
}
