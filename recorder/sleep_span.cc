#include "recorder/sleep_span.h"

#include <cmath>
#include <limits>

timespec sleep_span(double seconds) {
  timespec span = {0, 0};
  if (!(seconds > 0)) return span;
  // 2^63 as a double; anything at or above it would overflow the conversion to time_t.
  constexpr double time_t_limit =
      static_cast<double>(std::numeric_limits<time_t>::max() / 2 + 1) * 2.0;
  if (seconds >= time_t_limit) {
    span.tv_sec = std::numeric_limits<time_t>::max();
    return span;
  }
  double whole = std::trunc(seconds);
  span.tv_sec = static_cast<time_t>(whole);
  long nanoseconds = static_cast<long>((seconds - whole) * 1e9);
  span.tv_nsec = nanoseconds > 999999999 ? 999999999 : nanoseconds;
  return span;
}
