/*
 * Compares the recorder's text output with whole expected strings, so spacing, rounding and line
 * ends all count. Sparkline rows and sample lines are tested alone first, then inside the report
 * and the example recording, where the same forms appear again. The last test ties the size
 * functions to the text itself: it writes the text, measures it and expects the predicted length.
 * No process is sampled; the figures are literals or computed from the case table.
 */
#include "recorder/report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "recorder/example_recording.h"

// A value's step is value / maximum x 7, rounded, with step 0 the lowest glyph and 7 the full
// block. In the half case 5 / 10 x 7 = 3.5 rounds up to step 4, "▅". Values outside the range are
// clamped, and a quotient that is not a number, such as infinity / infinity, gets the lowest
// glyph.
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
    // Text already in the string shows that the function appends and does not overwrite.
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

// A maximum of zero leaves nothing to divide by, yet each sample must still get the lowest glyph.
TEST(Report, SeriesOfZerosHasMaximumZero) {
  const double zero[1] = {0};
  std::string text;
  append_report(text, 7, 1, 0.5, zero, zero);
  EXPECT_EQ(text,
            "process 7, 1 samples over ~0.5s\n"
            "cpu%: ▁  max 0.0 %\n"
            "rss : ▁  max 0.0 MB\n");
}

// The rows follow from the figures above them: cpu 12 of 90 gives 0.93, step 1, while rss 42 of 61
// gives 4.82, step 5, so memory starts high in its row.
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

// Figures are rounded to one decimal, and the carry may lengthen them: 199.96 becomes 200.0.
TEST(SampleLine, IsTheSampleNumberAndBothFigures) {
  struct Case {
    int number;
    double cpu;
    double rss_mb;
    std::string expected;
  } cases[] = {
      {1, 0, 1.69921875, "sample 1: cpu 0.0% rss 1.7 MB\n"},
      {12, 33.333, 0, "sample 12: cpu 33.3% rss 0.0 MB\n"},
      {1000000, 199.96, 12345.67, "sample 1000000: cpu 200.0% rss 12345.7 MB\n"},
  };
  for (const Case& c : cases) {
    std::string text = "before\n";
    append_sample_line(text, c.number, c.cpu, c.rss_mb);
    EXPECT_EQ(text, "before\n" + c.expected) << c.number;
  }
}

// The sizes reserved ahead are those of the text then written: exact for figures at their
// bounds, never short for figures below them.
TEST(ReportSize, MatchesTheTextForFiguresAtTheirBoundsAndCoversSmallerOnes) {
  // The bounds sit where the printed length changes: 99.96 prints as 100.0, a digit longer than
  // its whole part, and counts of 9, 10, 11 and 100 add digits to the sample numbers.
  struct Case {
    int count;
    double cpu_bound;
    double rss_bound;
  } cases[] = {
      {0, 0, 0},      {1, 0, 0},           {9, 99.96, 9.9},    {10, 100, 10},
      {11, 1e9, 4e6}, {100, 1234.5, 0.04}, {1234, 5e5, 65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<double> cpu_at_bound(c.count, c.cpu_bound);
    std::vector<double> rss_at_bound(c.count, c.rss_bound);
    std::string lines;
    for (int i = 0; i < c.count; ++i) append_sample_line(lines, i + 1, c.cpu_bound, c.rss_bound);
    EXPECT_EQ(sample_lines_size(c.count, c.cpu_bound, c.rss_bound), lines.size());
    std::string report;
    append_report(report, 2147483647, c.count, 0.25, cpu_at_bound.data(), rss_at_bound.data());
    EXPECT_EQ(report_size(2147483647, c.count, 0.25, c.cpu_bound, c.rss_bound), report.size());

    // Figures from 0 up to the bounds, fewer samples, a shorter process id.
    std::string smaller;
    std::vector<double> cpu;
    std::vector<double> rss;
    for (int i = 0; i < c.count; ++i) {
      // The product is a double before the division, so no fraction is lost. The factor runs 0,
      // 1/6 and so on up to 1, and the bound itself is reached at i = 6.
      cpu.push_back(c.cpu_bound * (i % 7) / 6);
      rss.push_back(c.rss_bound * (i % 5) / 4);
      append_sample_line(smaller, i + 1, cpu.back(), rss.back());
    }
    EXPECT_GE(lines.size(), smaller.size());
    const int taken = c.count / 2;
    smaller.clear();
    append_report(smaller, 7, taken, 0.25, cpu.data(), rss.data());
    EXPECT_GE(report.size(), smaller.size());
  }
}
