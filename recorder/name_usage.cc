#include "recorder/name_usage.h"

#include <algorithm>
#include <cmath>

void NameUsageTable::begin(double interval_seconds) {
  names.clear();
  index.clear();
  current.clear();
  ever_seen.clear();
  bucket_seconds = interval_seconds > 0 ? interval_seconds : 1;
  buckets_used = 0;
}

int NameUsageTable::name_index(std::string_view name) {
  auto [at, added] = index.try_emplace(std::string(name), static_cast<int>(names.size()));
  if (added) {
    NameUsage usage;
    usage.name = std::string(name);
    names.push_back(std::move(usage));
    current.emplace_back();
    ever_seen.push_back(false);
  }
  return at->second;
}

void NameUsageTable::add_process(int name, long rss_kb, bool first_time) {
  if (name < 0 || name >= static_cast<int>(names.size())) return;
  InSample& here = current[static_cast<size_t>(name)];
  here.rss_kb += rss_kb;
  here.seen = true;
  NameUsage& usage = names[static_cast<size_t>(name)];
  usage.largest_rss_kb = std::max(usage.largest_rss_kb, rss_kb);
  if (first_time) ++usage.processes;
}

void NameUsageTable::add_cpu(int name, double seconds) {
  if (name < 0 || name >= static_cast<int>(names.size()) || !(seconds > 0)) return;
  current[static_cast<size_t>(name)].cpu_seconds += seconds;
}

void NameUsageTable::merge_buckets() {
  for (NameUsage& usage : names) {
    std::vector<float>& buckets = usage.cpu_percent_by_bucket;
    const size_t merged = (buckets.size() + 1) / 2;
    for (size_t i = 0; i < merged; ++i) {
      const float right = 2 * i + 1 < buckets.size() ? buckets[2 * i + 1] : 0.0f;
      buckets[i] = (buckets[2 * i] + right) / 2;
    }
    buckets.resize(merged);
  }
  buckets_used = (buckets_used + 1) / 2;
  bucket_seconds *= 2;
}

void NameUsageTable::end_sample(double time, double span) {
  if (!(time >= 0)) time = 0;
  if (!(span >= 0)) span = 0;
  const double from = std::max(0.0, time - span);
  // The bucket a span ends in: one that ends exactly on a bucket's start belongs to the bucket
  // before (the grid's own sums have a last bit of rounding).
  auto last_bucket = [&] {
    const double at = time / bucket_seconds;
    if (span <= 0) return std::floor(at);
    return std::max(0.0, std::ceil(at - 1e-9) - 1);
  };
  // The span must end within the buckets; a huge time (a clock gone wrong) stops merging once
  // the width covers it.
  while (last_bucket() >= name_bucket_count && bucket_seconds < 1e300) merge_buckets();
  const int last = std::min(name_bucket_count - 1, static_cast<int>(last_bucket()));
  const int first = std::min(last, static_cast<int>(from / bucket_seconds));
  buckets_used = std::max(buckets_used, last + 1);
  for (size_t i = 0; i < names.size(); ++i) {
    InSample& here = current[i];
    NameUsage& usage = names[i];
    if (here.seen) {
      if (!ever_seen[i]) usage.first_seen_s = time;
      ever_seen[i] = true;
      usage.last_seen_s = time;
      usage.peak_rss_kb = std::max(usage.peak_rss_kb, here.rss_kb);
    }
    if (here.cpu_seconds > 0) {
      usage.cpu_seconds += here.cpu_seconds;
      std::vector<float>& buckets = usage.cpu_percent_by_bucket;
      // All at once: growing by doubling would take more than the buckets ever hold.
      if (buckets.capacity() < static_cast<size_t>(name_bucket_count))
        buckets.reserve(name_bucket_count);
      if (buckets.size() < static_cast<size_t>(last + 1)) buckets.resize(last + 1, 0.0f);
      for (int k = first; k <= last; ++k) {
        // The share of the span that falls into bucket k; all of it for a span of no length.
        const double start = std::max(from, k * bucket_seconds);
        const double end = std::min(time, (k + 1) * bucket_seconds);
        const double share = span > 0 ? std::max(0.0, end - start) / span : (k == last ? 1 : 0);
        buckets[static_cast<size_t>(k)] +=
            static_cast<float>(here.cpu_seconds * share / bucket_seconds * 100.0);
      }
    }
    here = InSample{};
  }
}

void NameUsageTable::store(Recording& recording) {
  for (NameUsage& usage : names) {
    if (usage.cpu_percent_by_bucket.capacity() < static_cast<size_t>(name_bucket_count))
      usage.cpu_percent_by_bucket.reserve(name_bucket_count);
    usage.cpu_percent_by_bucket.resize(static_cast<size_t>(buckets_used), 0.0f);
  }
  recording.names = std::move(names);
  recording.name_bucket_seconds = bucket_seconds;
  names.clear();
  index.clear();
  current.clear();
  ever_seen.clear();
}
