// Axis ticks at round values, for any chart of the program: a step of 1, 2 or 5 times a power of
// ten, an axis end at the first tick that covers the data, and labels with as many decimals as
// the step needs.
#pragma once

// An axis from 0 to a round value: ticks every `step`, labels with `decimals` digits.
struct AxisTicks {
  double step = 1;
  double end = 1;  // the axis' last value
  int decimals = 0;
};

// A round step (1, 2 or 5 times a power of ten) that splits `range` into about `target` parts.
double round_step(double range, int target);

// An axis from 0 whose end is the first tick at or above `maximum` (1 when it is not above 0),
// with about `target` steps.
AxisTicks ticks_up_to(double maximum, int target);
