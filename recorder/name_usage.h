// The figures of a recording per command name (NameUsage in recording.h), gathered sample by
// sample: each sample adds the processes read under each name with their resident sets, and the
// CPU time each name gained, then closes. A name costs its entry and at most
// name_bucket_count floats, however many processes bore it.
//
// The buckets: bucket k holds a name's CPU percent over [k x width, (k + 1) x width) seconds
// after the first sample. The width starts at the sampling interval, so that with samples on
// time bucket k is the CPU of sample k + 2 (the first has none); when a sample's span ends
// beyond the last bucket, neighbours merge in pairs (their mean) and the width doubles, for
// every name at once. A sample's CPU is spread over the buckets its span covers, by their
// share of it.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "recorder/recording.h"

constexpr int name_bucket_count = 128;

struct NameUsageTable {
  // Empties the table for a recording at `interval_seconds`.
  void begin(double interval_seconds);
  // The index of `name`, added at its first use.
  int name_index(std::string_view name);
  // Within a sample: a process read under the name `name` with its resident set; `first_time`
  // when this process bears the name for the first time (new, or after an exec).
  void add_process(int name, long rss_kb, bool first_time);
  // Within a sample: CPU seconds that the name's processes gained.
  void add_cpu(int name, double seconds);
  // Closes the sample read `time` seconds after the first one, whose CPU was gained over the
  // `span` seconds before it.
  void end_sample(double time, double span);
  // Moves the figures into the recording (names and name_bucket_seconds).
  void store(Recording& recording);

  std::vector<NameUsage> names;  // in the order first seen
  double bucket_seconds = 0;
  int buckets_used = 0;  // every name's buckets are this many once stored

 private:
  void merge_buckets();
  struct InSample {
    double cpu_seconds = 0;
    long rss_kb = 0;
    bool seen = false;
  };
  std::unordered_map<std::string, int> index;
  std::vector<InSample> current;
  std::vector<bool> ever_seen;
};
