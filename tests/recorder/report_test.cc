#include "recorder/report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "recorder/example_recording.h"

TEST(SparklineRow, GlyphsFollowTheMaximum) {
  struct Case {
    const char* name;
    std::vector<double> values;
    double maximum;
    std::string expected;
  } cases[] = {
      {"zeros", {0, 0, 0}, 0, "cpu%: ▁▁▁  max 0.0 %\n"},
      {"one sample", {7.5}, 7.5, "cpu%: █  max 7.5 %\n"},
      {"maximum and half", {10, 5, 0}, 10, "cpu%: █▅▁  max 10.0 %\n"},
      {"steps of a seventh", {0, 1, 2, 3, 4, 5, 6, 7}, 7, "cpu%: ▁▂▃▄▅▆▇█  max 7.0 %\n"},
      {"rounded to nearest step", {0.49, 0.51}, 7, "cpu%: ▁▂  max 7.0 %\n"},
      {"above maximum, below zero", {20, -3}, 10, "cpu%: █▁  max 10.0 %\n"},
      {"not a number", {NAN, INFINITY}, INFINITY, "cpu%: ▁▁  max inf %\n"},
  };
  for (const Case& c : cases) {
    std::string text = "before\n";
    append_sparkline_row(text, "cpu%:", c.values.data(), static_cast<int>(c.values.size()),
                         c.maximum, "%");
    EXPECT_EQ(text, "before\n" + c.expected) << c.name;
  }
}

TEST(Report, HeaderUsesTheConfiguredInterval) {
  const double cpu[3] = {0, 50, 100};
  const double rss[3] = {1, 1, 1};
  std::string text;
  append_report(text, 42, 3, 0.1, cpu, rss);
  EXPECT_EQ(text,
            "process 42, 3 samples over ~0.3s\n"
            "cpu%: ▁▅█  max 100.0 %\n"
            "rss : ███  max 1.0 MB\n");
}

TEST(Report, SeriesOfZerosHasMaximumZero) {
  const double zero[1] = {0};
  std::string text;
  append_report(text, 7, 1, 0.5, zero, zero);
  EXPECT_EQ(text,
            "process 7, 1 samples over ~0.5s\n"
            "cpu%: ▁  max 0.0 %\n"
            "rss : ▁  max 0.0 MB\n");
}

TEST(ExampleRecording, IsFixedByteForByte) {
  RunResult result = make_example_recording();
  EXPECT_EQ(result.text,
            "sample 1: cpu 0.0% rss 42.0 MB\n"
            "sample 2: cpu 12.0% rss 45.0 MB\n"
            "sample 3: cpu 45.0% rss 48.0 MB\n"
            "sample 4: cpu 80.0% rss 52.0 MB\n"
            "sample 5: cpu 65.0% rss 55.0 MB\n"
            "sample 6: cpu 30.0% rss 55.0 MB\n"
            "sample 7: cpu 90.0% rss 58.0 MB\n"
            "sample 8: cpu 55.0% rss 60.0 MB\n"
            "sample 9: cpu 20.0% rss 60.0 MB\n"
            "sample 10: cpu 5.0% rss 61.0 MB\n"
            "process 1234, 10 samples over ~5.0s\n"
            "cpu%: ▁▂▅▇▆▃█▅▃▁  max 90.0 %\n"
            "rss : ▆▆▇▇▇▇████  max 61.0 MB\n"
            "example recording, nothing sampled\n");
  EXPECT_TRUE(result.lines.empty());
  EXPECT_EQ(result.exit_code, 0);
}
