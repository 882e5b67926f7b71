#include "saved/svg_cpu_stack.h"

#include <algorithm>
#include <cmath>

#include "recorder/name_ranking.h"
#include "saved/saved_figures.h"

namespace {

// A name's series may be shorter than the longest one; buckets past its end count as 0, as do
// negative and non-finite figures.
double bucket_value(const NameUsage& name, size_t bucket) {
  if (bucket >= name.cpu_percent_by_bucket.size()) return 0;
  const double value = name.cpu_percent_by_bucket[bucket];
  return std::isfinite(value) && value > 0 ? value : 0;
}

// The names that used CPU, most first.
std::vector<const NameUsage*> names_with_cpu(const Recording& recording) {
  std::vector<const NameUsage*> names = names_by_cpu(recording);
  while (!names.empty() && !(counted_cpu_seconds(*names.back()) > 0)) names.pop_back();
  return names;
}

// Each name's share of the CPU over [from, to): from the buckets that span covers, or, where
// they hold nothing (time carried into a later sample), from the whole recording.
void shares_over(const Recording& recording, const std::vector<const NameUsage*>& names,
                 double from, double to, std::vector<double>& shares) {
  const double width = recording.name_bucket_seconds;
  shares.assign(names.size(), 0.0);
  double total = 0;
  if (width > 0 && std::isfinite(width)) {
    const double first = std::max(0.0, std::floor(from / width));
    const double last = std::max(first, std::ceil(to / width) - 1);
    for (double k = first; k <= last && k < first + 4096; ++k)
      for (size_t n = 0; n < names.size(); ++n) {
        const double value = bucket_value(*names[n], static_cast<size_t>(k));
        shares[n] += value;
        total += value;
      }
  }
  if (!(total > 0)) {
    for (size_t n = 0; n < names.size(); ++n) {
      shares[n] = counted_cpu_seconds(*names[n]);
      total += shares[n];
    }
  }
  for (double& share : shares) share = total > 0 ? share / total : 0;
}

}  // namespace

bool cpu_stack_wanted(const Recording& recording) {
  return recording.names.size() > 1 && names_with_cpu(recording).size() > 1;
}

CpuStack cpu_stack(const Recording& recording, const PlotColours& colours,
                   const std::vector<int>& points, double visible_percent) {
  CpuStack stack;
  const std::vector<const NameUsage*> names = names_with_cpu(recording);
  if (names.size() < 2 || points.empty()) return stack;
  // Every name's figure at every point first, to see which would be visible.
  std::vector<std::vector<double>> by_name(names.size(), std::vector<double>(points.size(), 0));
  std::vector<double> shares;
  for (size_t p = 0; p < points.size(); ++p) {
    const size_t i = static_cast<size_t>(points[p]);
    const double line = finite_or_zero(recording.cpu[i]);
    // A sample's figure covers the span before its time; a point that later samples merged
    // into covers the time from its own to the next point's.
    const double at = finite_or_zero(recording.elapsed_s[i]);
    double from =
        at - (i < recording.cpu_span_s.size() ? finite_or_zero(recording.cpu_span_s[i]) : 0);
    double to = at;
    if (recording.samples_per_point > 1) {
      from = at;
      to = i + 1 < static_cast<size_t>(recording.point_count)
               ? finite_or_zero(recording.elapsed_s[i + 1])
               : finite_or_zero(recording.last_sample_s);
    }
    shares_over(recording, names, from, std::max(from, to), shares);
    for (size_t n = 0; n < names.size(); ++n) by_name[n][p] = line * shares[n];
  }
  const auto visible = [&](const std::vector<double>& figures) {
    return *std::max_element(figures.begin(), figures.end()) >= visible_percent;
  };
  std::vector<size_t> own;
  for (size_t n = 0; n < names.size() && own.size() < static_cast<size_t>(svg_stack_names); ++n)
    if (visible(by_name[n])) own.push_back(n);
  for (size_t b = 0; b < own.size(); ++b)
    stack.bands.push_back({names[own[b]]->name, colours.stack[b], by_name[own[b]]});
  if (own.size() < names.size()) {
    // The rest, so that the bands still add up to the line; named when it is one visible name.
    StackBand other{"other", colours.other, std::vector<double>(points.size(), 0.0)};
    size_t rest = 0;
    size_t one = 0;
    for (size_t n = 0; n < names.size(); ++n) {
      if (std::find(own.begin(), own.end(), n) != own.end()) continue;
      ++rest;
      one = n;
      for (size_t p = 0; p < points.size(); ++p) other.percent[p] += by_name[n][p];
    }
    if (rest == 1 && visible(by_name[one])) other.name = names[one]->name;
    other.in_legend = visible(other.percent);
    stack.bands.push_back(std::move(other));
  }
  stack.points = points;
  return stack;
}
