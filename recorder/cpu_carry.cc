/*
 * Caps the CPU time published at what the span could hold: 1.5 s gained in 1 s on one processor
 * publishes 1.0 and carries 0.5.
 */
#include "recorder/cpu_carry.h"

#include <algorithm>

double CpuCarry::publish(double gained_s, double span_s, double cpus) {
  const double owed = carried_s + std::max(0.0, gained_s);
  const double room = std::max(0.0, span_s) * std::max(0.0, cpus);
  const double published = std::min(owed, room);
  carried_s = owed - published;
  return published;
}

double runnable_cpus(long threads, long online_processors) {
  return static_cast<double>(std::max(1L, std::min(threads, std::max(1L, online_processors))));
}
