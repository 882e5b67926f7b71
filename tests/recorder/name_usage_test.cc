// The figures per command name, sample by sample, without any process: counts, memory peaks,
// times seen, and the CPU buckets that merge as a recording grows.
#include "recorder/name_usage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

double bucket_seconds_of(const NameUsage& usage, double width) {
  double seconds = 0;
  for (float percent : usage.cpu_percent_by_bucket) seconds += percent / 100.0 * width;
  return seconds;
}

TEST(NameUsageTable, CountsProcessesMemoryAndWhenANameWasSeen) {
  NameUsageTable table;
  table.begin(0.5);
  const int make = table.name_index("make");
  const int cc = table.name_index("cc1plus");
  EXPECT_EQ(table.name_index("make"), make);
  // Sample 1: make alone. 2: two compilers. 3: one of them again, a third one new.
  table.add_process(make, 2000, true);
  table.end_sample(0, 0);
  table.add_process(make, 2000, false);
  table.add_process(cc, 50000, true);
  table.add_process(cc, 70000, true);
  table.add_cpu(cc, 0.9);
  table.end_sample(0.5, 0.5);
  table.add_process(make, 2100, false);
  table.add_process(cc, 80000, false);
  table.add_process(cc, 10000, true);
  table.add_cpu(cc, 0.4);
  table.add_cpu(make, 0.01);
  table.end_sample(1.0, 0.5);
  Recording recording;
  table.store(recording);
  ASSERT_EQ(recording.names.size(), 2u);
  const NameUsage& m = recording.names[0];
  const NameUsage& c = recording.names[1];
  EXPECT_EQ(m.name, "make");
  EXPECT_EQ(m.processes, 1);
  EXPECT_EQ(m.peak_rss_kb, 2100);
  EXPECT_EQ(m.largest_rss_kb, 2100);
  EXPECT_DOUBLE_EQ(m.first_seen_s, 0);
  EXPECT_DOUBLE_EQ(m.last_seen_s, 1.0);
  EXPECT_EQ(c.name, "cc1plus");
  EXPECT_EQ(c.processes, 3);
  EXPECT_EQ(c.peak_rss_kb, 120000);    // two of them at once
  EXPECT_EQ(c.largest_rss_kb, 80000);  // one alone
  EXPECT_DOUBLE_EQ(c.first_seen_s, 0.5);
  EXPECT_DOUBLE_EQ(c.last_seen_s, 1.0);
  EXPECT_NEAR(c.cpu_seconds, 1.3, 1e-12);
  // Bucket k is [k/2, (k+1)/2) s: the second sample's CPU fell in bucket 0, the third's in 1.
  EXPECT_DOUBLE_EQ(recording.name_bucket_seconds, 0.5);
  ASSERT_EQ(c.cpu_percent_by_bucket.size(), 2u);
  EXPECT_EQ(m.cpu_percent_by_bucket.size(), 2u);
  EXPECT_FLOAT_EQ(c.cpu_percent_by_bucket[0], 180.0f);
  EXPECT_FLOAT_EQ(c.cpu_percent_by_bucket[1], 80.0f);
  EXPECT_FLOAT_EQ(m.cpu_percent_by_bucket[1], 2.0f);
}

// Past the last bucket the width doubles and neighbours merge: the time in the buckets stays the
// time of the name, and a steady load stays the same percentage.
TEST(NameUsageTable, BucketsMergeInPairsAsTheRecordingGrows) {
  struct Case {
    int samples;
    double width;  // after them
  } cases[] = {{128, 0.1}, {129, 0.2}, {256, 0.2}, {257, 0.4}, {1000, 0.8}, {5000, 6.4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.samples);
    NameUsageTable table;
    table.begin(0.1);
    const int busy = table.name_index("busy");
    table.add_process(busy, 100, true);
    table.end_sample(0, 0);
    for (int j = 1; j <= c.samples; ++j) {
      table.add_process(busy, 100, false);
      table.add_cpu(busy, 0.05);  // 50 % of a processor
      table.end_sample(j * 0.1, 0.1);
    }
    Recording recording;
    table.store(recording);
    const NameUsage& u = recording.names[0];
    EXPECT_DOUBLE_EQ(recording.name_bucket_seconds, c.width);
    EXPECT_LE(u.cpu_percent_by_bucket.size(), static_cast<size_t>(name_bucket_count));
    EXPECT_NEAR(bucket_seconds_of(u, recording.name_bucket_seconds), c.samples * 0.05,
                1e-4 * c.samples);
    // Every bucket that is whole holds the steady 50 %.
    const int whole = static_cast<int>(c.samples * 0.1 / c.width + 1e-9);
    for (int k = 0; k < whole && k < static_cast<int>(u.cpu_percent_by_bucket.size()); ++k)
      EXPECT_NEAR(u.cpu_percent_by_bucket[k], 50.0, 1e-3) << "bucket " << k;
  }
}

// A sample over a long span (a stalled recorder) spreads its CPU over the buckets it covers.
TEST(NameUsageTable, ALongSpanIsSpreadOverItsBuckets) {
  NameUsageTable table;
  table.begin(1.0);
  const int name = table.name_index("x");
  table.add_process(name, 1, true);
  table.end_sample(0, 0);
  table.add_cpu(name, 4.0);
  table.end_sample(4.0, 4.0);
  Recording recording;
  table.store(recording);
  const std::vector<float>& buckets = recording.names[0].cpu_percent_by_bucket;
  ASSERT_EQ(buckets.size(), 4u);  // the span ends where a fifth would begin
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(buckets[k], 100.0f) << k;
}

// Ten thousand short-lived processes of fifty names over ten thousand samples: fifty entries of
// at most name_bucket_count buckets each, a few hundred bytes a name.
TEST(NameUsageTable, ManyShortLivedProcessesStaySmall) {
  NameUsageTable table;
  table.begin(0.05);
  for (int j = 0; j < 10000; ++j) {
    const int name = table.name_index("tool" + std::to_string(j % 50));
    table.add_process(name, 1000 + j % 7, true);
    table.add_cpu(name, 0.01);
    table.end_sample(j * 0.05, j > 0 ? 0.05 : 0);
  }
  Recording recording;
  table.store(recording);
  ASSERT_EQ(recording.names.size(), 50u);
  for (const NameUsage& u : recording.names) {
    EXPECT_EQ(u.processes, 200);
    EXPECT_LE(u.cpu_percent_by_bucket.capacity(), static_cast<size_t>(name_bucket_count));
    EXPECT_LE(sizeof u + u.cpu_percent_by_bucket.capacity() * sizeof(float), 700u);
  }
}

}  // namespace
