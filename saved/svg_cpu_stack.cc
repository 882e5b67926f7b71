/*
 * Turns each command name's CPU per bucket into the bands of a stacked chart. It first settles how
 * many buckets count and how many neighbours share a point, then creates the bands from the ranked
 * names, and last fills them point by point while tracking the highest sum. Input that can't be
 * stacked returns early without bands, so drawn() is false.
 */
#include "saved/svg_cpu_stack.h"

#include <algorithm>
#include <cmath>

#include "recorder/name_ranking.h"
#include "saved/svg_plot_layout.h"

namespace {

constexpr size_t most_points = svg_chart_columns;

// A name's series may be shorter than the longest one; buckets past its end count as 0, as do
// negative and non-finite figures.
double bucket_value(const NameUsage& name, size_t bucket) {
  if (bucket >= name.cpu_percent_by_bucket.size()) return 0;
  const double value = name.cpu_percent_by_bucket[bucket];
  return std::isfinite(value) && value > 0 ? value : 0;
}

}  // namespace

CpuStack cpu_stack(const Recording& recording, const PlotColours& colours, double last_s) {
  CpuStack stack;
  const double width = recording.name_bucket_seconds;
  if (recording.names.size() < 2 || !(width > 0) || !std::isfinite(width)) return stack;
  if (!(last_s >= 0) || !std::isfinite(last_s)) last_s = 0;
  size_t buckets = 0;
  for (const NameUsage& name : recording.names)
    buckets = std::max(buckets, name.cpu_percent_by_bucket.size());
  // Up to the bucket the last sample falls in.
  const double within = std::floor(last_s / width) + 1;
  // Compared as doubles, so a huge quotient is never cast. With 1 s buckets and a last sample at
  // 2.5 s, three buckets remain.
  if (within < static_cast<double>(buckets)) buckets = static_cast<size_t>(within);
  if (buckets == 0) return stack;
  // Both divisions round up: 1001 buckets over 712 columns give groups of 2 and 501 points, the
  // last holding one bucket.
  const size_t group = (buckets + most_points - 1) / most_points;
  const size_t points = (buckets + group - 1) / group;

  // Names that used no CPU would be bands of no height.
  std::vector<const NameUsage*> names = names_by_cpu(recording);
  while (!names.empty() && !(counted_cpu_seconds(*names.back()) > 0)) names.pop_back();
  if (names.empty()) return stack;
  const size_t own = std::min(names.size(), static_cast<size_t>(svg_stack_names));
  const size_t band_count = own + (names.size() > own ? 1 : 0);
  stack.bands.resize(band_count);
  for (size_t b = 0; b < band_count; ++b) {
    StackBand& band = stack.bands[b];
    if (b < own) {
      band.name = names[b]->name;
      band.colour = colours.stack[b];
    } else {
      band.name = names.size() == own + 1 ? names[own]->name : "other";
      band.colour = colours.other;
    }
    band.percent.assign(points, 0.0);
  }
  stack.times_s.resize(points);
  for (size_t p = 0; p < points; ++p) {
    const size_t first = p * group;
    const size_t end = std::min(first + group, buckets);
    // At the end of its span, as a sample's CPU figure is drawn at the end of the time it
    // covers.
    stack.times_s[p] = std::min(static_cast<double>(end) * width, last_s);
    for (size_t n = 0; n < names.size(); ++n) {
      double sum = 0;
      for (size_t k = first; k < end; ++k) sum += bucket_value(*names[n], k);
      // Names ranked past the own bands all add into the last one. Dividing by the actual span
      // keeps a short last group a true average.
      stack.bands[std::min(n, own)].percent[p] += sum / static_cast<double>(end - first);
    }
    double total = 0;
    for (const StackBand& band : stack.bands) total += band.percent[p];
    stack.highest = std::max(stack.highest, total);
  }
  return stack;
}
