/*
 * Ranks and totals the names through one filter for their CPU seconds, so a value left out of the
 * order's comparison is left out of the sum too.
 */
#include "recorder/name_ranking.h"

#include <algorithm>
#include <cmath>

double counted_cpu_seconds(const NameUsage& name) {
  return std::isfinite(name.cpu_seconds) && name.cpu_seconds > 0 ? name.cpu_seconds : 0.0;
}

std::vector<const NameUsage*> names_by_cpu(const Recording& recording) {
  std::vector<const NameUsage*> names;
  names.reserve(recording.names.size());
  for (const NameUsage& name : recording.names) names.push_back(&name);
  // Comparing raw NaNs would break the strict ordering the sort requires. Stability keeps full
  // ties in recording order.
  std::stable_sort(names.begin(), names.end(), [](const NameUsage* a, const NameUsage* b) {
    const double a_cpu = counted_cpu_seconds(*a);
    const double b_cpu = counted_cpu_seconds(*b);
    if (a_cpu != b_cpu) return a_cpu > b_cpu;
    return a->peak_rss_kb > b->peak_rss_kb;
  });
  return names;
}

double names_cpu_seconds(const Recording& recording) {
  double total = 0;
  for (const NameUsage& name : recording.names) total += counted_cpu_seconds(name);
  return total;
}
