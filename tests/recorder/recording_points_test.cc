// The points of a long recording: merged in pairs at their bound, each merge keeping the CPU
// seconds, the peaks and the earlier time, and every point but the last standing for as many
// samples as the others.
#include "recorder/recording_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Samples of a varied run: CPU figures over spans of different lengths (a stall, a short last
// piece), RSS and process counts that peak once, somewhere in the middle.
std::vector<TakenSample> varied_samples(int n) {
  std::vector<TakenSample> samples;
  double time = 0;
  for (int i = 0; i < n; ++i) {
    TakenSample s;
    const double span = i == 0 ? 0 : (i % 7 == 3 ? 1.3 : 0.1 + 0.01 * (i % 5));
    time += span;
    s.elapsed_s = time;
    s.cpu_span_s = span;
    s.cpu_percent = i == 0 ? 0 : static_cast<double>((i * 37) % 250);
    s.rss_kb = 1000 + (i * 53) % 900 + (i == n / 2 ? 50000 : 0);
    s.processes = 1 + (i * 11) % 6 + (i == n / 3 ? 40 : 0);
    samples.push_back(s);
  }
  return samples;
}

double cpu_seconds(const std::vector<TakenSample>& samples) {
  double seconds = 0;
  for (const TakenSample& s : samples) seconds += s.cpu_percent / 100.0 * s.cpu_span_s;
  return seconds;
}

TEST(RecordingPoints, MergingKeepsTheCpuSecondsThePeaksAndTheEarlierTimes) {
  struct Case {
    int samples;
    int limit;
    int points;                 // kept at the end
    long long per_point;        // samples each point stands for
  } cases[] = {
      {10, 10, 10, 1},     // reaching the bound merges nothing yet
      {11, 10, 6, 2},      // one more: five pairs, and the new sample alone
      {12, 10, 6, 2},      // which the next one joins
      {100, 10, 7, 16},    // 100 = 6 x 16 + 4
      {1000, 8, 8, 128},   // 1000 = 7 x 128 + 104
      {33, 7, 5, 8},       // an odd bound leaves a lone point short of samples
      {50, 1, 1, 64},      // one point for everything
      {1, 4, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.samples << " samples, bound " << c.limit);
    const std::vector<TakenSample> samples = varied_samples(c.samples);
    Recording recording;
    for (const TakenSample& s : samples) add_sample(recording, s, c.limit);
    EXPECT_EQ(recording.sample_count, c.samples);
    EXPECT_EQ(recording.point_count, c.points);
    EXPECT_LE(recording.point_count, c.limit);
    EXPECT_EQ(recording.samples_per_point, c.per_point);
    EXPECT_EQ(recording.cpu.size(), static_cast<size_t>(recording.point_count));
    EXPECT_DOUBLE_EQ(recording.last_sample_s, samples.back().elapsed_s);

    // The CPU seconds, to rounding: each merge is a time-weighted mean over the summed span.
    EXPECT_NEAR(recording_cpu_seconds(recording), cpu_seconds(samples),
                1e-12 * std::max(1.0, cpu_seconds(samples)));
    double span = 0;
    for (int i = 0; i < recording.point_count; ++i) span += recording.cpu_span_s[i];
    EXPECT_NEAR(span, samples.back().elapsed_s, 1e-9);

    // Peaks are kept exactly.
    long peak_rss = 0;
    int peak_processes = 0;
    for (const TakenSample& s : samples) {
      peak_rss = std::max(peak_rss, s.rss_kb);
      peak_processes = std::max(peak_processes, s.processes);
    }
    EXPECT_EQ(*std::max_element(recording.rss_kb.begin(), recording.rss_kb.end()), peak_rss);
    EXPECT_EQ(*std::max_element(recording.processes.begin(), recording.processes.end()),
              peak_processes);

    // Each point: the time of the first sample it stands for, the largest of its RSS figures.
    for (int i = 0; i < recording.point_count; ++i) {
      const long long first = point_first_sample(recording, i);
      ASSERT_LE(first, c.samples);
      const long long end = std::min<long long>(first - 1 + recording.samples_per_point,
                                                c.samples);
      EXPECT_DOUBLE_EQ(recording.elapsed_s[i], samples[first - 1].elapsed_s) << i;
      long largest = 0;
      for (long long j = first - 1; j < end; ++j) largest = std::max(largest, samples[j].rss_kb);
      EXPECT_EQ(recording.rss_kb[i], largest) << i;
      EXPECT_DOUBLE_EQ(recording.rss_mb[i], static_cast<double>(largest) / 1024.0) << i;
    }
    // The last point stands for what is left: the points together stand for every sample.
    EXPECT_GT(c.samples - point_first_sample(recording, recording.point_count - 1) + 1, 0);
    EXPECT_LE(c.samples - point_first_sample(recording, recording.point_count - 1) + 1,
              recording.samples_per_point);
  }
}

// add_sample says when the points merged, so that lines made per sample can be dropped.
TEST(RecordingPoints, SaysWhenThePointsMerged) {
  const std::vector<TakenSample> samples = varied_samples(40);
  Recording recording;
  std::vector<int> merged_at;
  for (size_t i = 0; i < samples.size(); ++i)
    if (add_sample(recording, samples[i], 5)) merged_at.push_back(static_cast<int>(i) + 1);
  // Five points of 1, 2, 4 and then 8 samples each are full after 5, 10, 20 and 40 samples.
  EXPECT_EQ(merged_at, (std::vector<int>{6, 11, 21}));
}

// A point limit a test sets is the one the recorder reads, until it is cleared again.
TEST(RecordingPoints, TheLimitForTestsIsSetAndCleared) {
  EXPECT_EQ(recording_point_limit(), max_recording_points);
  set_recording_point_limit_for_tests(16);
  EXPECT_EQ(recording_point_limit(), 16);
  set_recording_point_limit_for_tests(0);
  EXPECT_EQ(recording_point_limit(), max_recording_points);
}

}  // namespace
