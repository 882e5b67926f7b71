/*
 * Rounds a rough step to a nearby round one, then derives the axis end and label decimals from it.
 */
#include "frame/axis_ticks.h"

#include <cmath>

double round_step(double range, int target) {
  if (!(range > 0) || !std::isfinite(range)) return 1;
  const double raw = range / target;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double fraction = raw / magnitude;
  // A hair of tolerance: 0.3 / 3 must give 0.1, not 0.2.
  double factor = 10;
  if (fraction <= 1 + 1e-9)
    factor = 1;
  else if (fraction <= 2 + 1e-9)
    factor = 2;
  else if (fraction <= 5 + 1e-9)
    factor = 5;
  return factor * magnitude;
}

AxisTicks ticks_up_to(double maximum, int target) {
  AxisTicks ticks;
  if (!(maximum > 0) || !std::isfinite(maximum)) maximum = 1;
  ticks.step = round_step(maximum, target);
  // The small subtraction absorbs rounding noise: a quotient of 3.0000000001 ends at tick 3, not
  // 4.
  ticks.end = std::ceil(maximum / ticks.step - 1e-9) * ticks.step;
  // Step 0.05 has a log10 of about -1.3, floored to -2, so two decimals; step 20 gives -1, raised
  // to 0 below.
  const int decimals = static_cast<int>(-std::floor(std::log10(ticks.step) + 1e-9));
  ticks.decimals = decimals > 0 ? decimals : 0;
  return ticks;
}
