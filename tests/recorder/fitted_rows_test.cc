#include "recorder/fitted_rows.h"

#include <gtest/gtest.h>

#include <vector>

#include "recorder/report.h"

namespace {

// Points with these CPU figures, each measured over `spans` seconds, and these RSS figures.
Recording points(const std::vector<double>& cpu, const std::vector<double>& spans,
                 const std::vector<double>& rss_mb, long long samples_per_point = 1) {
  Recording recording;
  recording.cpu = cpu;
  recording.cpu_span_s = spans;
  recording.rss_mb = rss_mb;
  recording.point_count = static_cast<int>(cpu.size());
  recording.samples_per_point = samples_per_point;
  recording.sample_count = recording.point_count * samples_per_point;
  return recording;
}

TEST(FittedRows, EachGlyphIsAnEqualSpanOfPoints) {
  struct Case {
    const char* name;
    Recording recording;
    int room;
    std::vector<double> cpu, rss_mb;
    long long samples_per_glyph;
  } cases[] = {
      {"points that fit stay as they are",
       points({0, 10, 20}, {0, 1, 1}, {1, 3, 2}), 59, {0, 10, 20}, {1, 3, 2}, 1},
      // 4, 4 and the 2 left: the CPU mean weighs each figure by its span, so the first
      // sample's 0 (measured over nothing) does not pull the first glyph down.
      {"spans of four, the last short",
       points({0, 10, 40, 10, 50, 50, 50, 50, 0, 100}, {0, 1, 2, 1, 1, 1, 1, 1, 1, 3},
              {5, 1, 9, 1, 2, 2, 2, 3, 7, 6}),
       3, {25, 50, 75}, {9, 3, 7}, 4},
      {"merged points count their samples", points({10, 30, 50}, {2, 2, 2}, {1, 1, 1}, 8), 2,
       {20, 50}, {1, 1}, 16},
      {"no room is one glyph", points({0, 60}, {0, 1}, {1, 2}), 0, {60}, {2}, 2},
      {"the first sample alone keeps its figure", points({0}, {0}, {4}), 10, {0}, {4}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FittedRows rows = fit_rows(c.recording, c.room);
    EXPECT_EQ(rows.cpu, c.cpu);
    EXPECT_EQ(rows.rss_mb, c.rss_mb);
    EXPECT_EQ(rows.samples_per_glyph, c.samples_per_glyph);
  }
}

TEST(FittedRows, RoomIsTheLineLessTheWiderRowsEnds) {
  // "cpu%: " and "  max 100.0 %" take 19 columns, "rss : " and "  max 12345.6 MB" 22.
  EXPECT_EQ(sparkline_room(80, 100.0, 61.0), 80 - 19);
  EXPECT_EQ(sparkline_room(80, 100.0, 12345.6), 80 - 22);
  EXPECT_EQ(sparkline_room(200, 0.0, 0.0), 200 - 18);
  EXPECT_EQ(sparkline_room(10, 100.0, 1.0), 1);
}

TEST(FittedRows, TheHeaderSaysWhatAGlyphStandsFor) {
  const double cpu[2] = {0, 50}, rss[2] = {1, 2};
  std::string fitted, plain;
  append_report(fitted, 42, 30, 2, 0.1, cpu, rss, 15);
  append_report(plain, 42, 2, 2, 0.1, cpu, rss, 1);
  EXPECT_EQ(fitted,
            "process 42, 30 samples over ~3.0s, 1 glyph = 15 samples\n"
            "cpu%: ▁█  max 50.0 %\n"
            "rss : ▅█  max 2.0 MB\n");
  EXPECT_EQ(plain.substr(0, plain.find('\n')), "process 42, 2 samples over ~0.2s");
}

}  // namespace
