/*
 * Joins the clock's whole seconds and nanoseconds into one double.
 */
#include "recorder/monotonic_seconds.h"

#include <time.h>

double monotonic_seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}
