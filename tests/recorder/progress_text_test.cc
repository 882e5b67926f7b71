/*
 * Checks the text of the progress line as plain strings, with no terminal involved. Time
 * formatting and cutting to a width are tested alone first, then the full line, where the figures
 * come first and the sparkline takes the columns left over. Widths are counted in characters, not
 * bytes, because the block glyphs take several bytes each. The later tests cover recordings that
 * run until a process exits, and check that fields do not shift as figures grow.
 */
#include "recorder/progress_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// Rounding comes before the unit is chosen, so 59.6 becomes 1m00s and not 60s. From an hour on it
// goes to whole minutes: 3749 / 60 = 62.48 gives 1h02m, 3750 / 60 = 62.5 gives 1h03m. Negative and
// NaN input shows as zero, hours do not roll over into days, and infinity shows the same finite
// text as 1e12.
TEST(TimeLeft, SecondsMinutesAndHours) {
  struct Case {
    double seconds;
    std::string shown;
  } cases[] = {
      {0, "0s"},
      {0.4, "0s"},
      {-5, "0s"},
      {NAN, "0s"},
      {59, "59s"},
      {59.4, "59s"},
      {59.6, "1m00s"},
      {60, "1m00s"},
      {288, "4m48s"},
      {3599, "59m59s"},
      {3600, "1h00m"},
      {3720, "1h02m"},
      {3749, "1h02m"},
      {3750, "1h03m"},
      {172800, "48h00m"},
      {1e12, "277777777h47m"},
      {INFINITY, "277777777h47m"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_time_left(c.seconds), c.shown) << c.seconds;
}

// A block glyph is three bytes but one column, so "ab▁▂▃" cut to 3 keeps five bytes. Zero or
// negative widths give an empty string.
TEST(CutToColumns, CutsWholeCharactersOnly) {
  struct Case {
    std::string text;
    int columns;
    std::string cut;
  } cases[] = {
      {"abc", 2, "ab"}, {"abc", 3, "abc"}, {"abc", 10, "abc"},  {"abc", 0, ""},
      {"abc", -1, ""},  {"", 5, ""},       {"ab▁▂▃", 3, "ab▁"}, {"ab▁▂▃", 4, "ab▁▂"},
      {"▁▂▃", 1, "▁"},  {"▁▂▃", 3, "▁▂▃"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cut_to_columns(c.text, c.columns), c.cut) << c.text << " in " << c.columns;
}

// Columns a line takes on the terminal: one per character.
static int columns_of(const std::string& line) {
  int columns = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the three bytes of ▁ add
  // one column.
  for (char byte : line) columns += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return columns;
}

TEST(ProgressLineText, FitsFiguresAndTheLatestSamplesIntoTheWidth) {
  // The expected glyphs agree with rounding value / peak x 7 to one of eight levels: 45 / 80 x 7 =
  // 3.94 gives level 4, ▅.
  const std::vector<double> series = {0, 10, 20, 45, 70, 80, 70, 45};
  const std::string text = "sampling  12/300  cpu   45.0%  rss   120.3 MB   ~4m48s left";
  // The text is ASCII, so its byte count of 59 is also its width. The sparkline needs two columns
  // of spacing and one per glyph: all eight samples need 10 more, and with 4 more only the last
  // two fit. Those two, 0 and 50, are scaled to their own peak of 50, not to the dropped 100. With
  // just 2 more, the spacing is left out too.
  const int text_columns = static_cast<int>(text.size());
  struct Case {
    const char* name;
    std::vector<double> cpu;
    int columns;
    bool utf8;
    std::string line;
  } cases[] = {
      {"blocks", series, 200, true, text + "  ▁▂▃▅▇█▇▅"},
      {"ASCII ramp", series, 200, false, text + "  .:-+#@#+"},
      {"exactly fits", series, text_columns + 10, true, text + "  ▁▂▃▅▇█▇▅"},
      {"latest samples kept, scaled on their own",
       {100, 0, 50},
       text_columns + 4,
       true,
       text + "  ▁█"},
      {"room for one glyph", series, text_columns + 3, false, text + "  @"},
      {"no room for the sparkline", series, text_columns + 2, true, text},
      {"text cut", series, 20, true, "sampling  12/300  cp"},
      {"no samples yet", {}, 200, true, text},
  };
  for (const Case& c : cases) {
    ProgressFigures figures{
        12, 300, 45.0, 120.3, 288, c.cpu.data(), static_cast<int>(c.cpu.size())};
    const std::string line = format_progress_line(figures, c.columns, c.utf8);
    EXPECT_EQ(line, c.line) << c.name;
    EXPECT_LE(columns_of(line), c.columns) << c.name;
  }
}

TEST(ProgressLineText, SparklineHasAtMostItsLimitOfGlyphs) {
  // Equal samples all sit at the peak, so each gets the top glyph; 1000 columns leave the glyph
  // limit as the only bound.
  const std::vector<double> series(100, 1.0);
  ProgressFigures figures{100, 100, 1, 1, 0, series.data(), 100};
  const std::string line = format_progress_line(figures, 1000, false);
  EXPECT_EQ(line, "sampling 100/100  cpu    1.0%  rss     1.0 MB      ~0s left  " +
                      std::string(progress_sparkline_limit, '@'));
}

TEST(ProgressLineText, TimeLeftInTheLine) {
  for (auto [seconds, shown] : {std::pair{59.0, "~59s left"}, std::pair{3720.0, "~1h02m left"}}) {
    // With no samples the series pointer may be null, as the count of zero goes with it.
    ProgressFigures figures{1, 2, 0, 0, seconds, nullptr, 0};
    EXPECT_NE(format_progress_line(figures, 200, true).find(shown), std::string::npos) << shown;
  }
}

// Until the process ends, the count has no total unless --samples gave a bound, and the line
// shows the time so far instead of a time left.
TEST(ProgressLineText, UntilExitShowsTheElapsedTime) {
  const std::vector<double> series = {0, 50, 100};
  struct Case {
    long long total;
    double elapsed;
    std::string line;
  } cases[] = {
      {0, 6.2, "sampling     12  cpu   45.0%  rss   120.3 MB      6s elapsed  ▁▅█"},
      {300, 3720, "sampling  12/300  cpu   45.0%  rss   120.3 MB   1h02m elapsed  ▁▅█"},
      {0, 1e7 * 3600, "sampling     12  cpu   45.0%  rss   120.3 MB  10000000h00m elapsed  ▁▅█"},
  };
  for (const Case& c : cases) {
    // The time left is passed as 0 and must not appear. A total of 0 drops the slash and total,
    // and an elapsed time too long for its field widens the line instead of being cut.
    ProgressFigures figures{12, c.total, 45.0, 120.3, 0, series.data(), 3, true, c.elapsed};
    EXPECT_EQ(format_progress_line(figures, 200, true), c.line);
  }
  // A count beyond int, as an endless recording at a tiny interval reaches.
  ProgressFigures far{5000000000LL, 0, 0, 0, 0, nullptr, 0, true, 0};
  EXPECT_EQ(format_progress_line(far, 200, true), "sampling 5000000000  cpu    0.0%  rss     0.0 MB      0s elapsed");
}

// The fields stay in their columns whatever the figures: a count going up, CPU from idle to many
// processors, RSS from a small to a large process, a time left from hours to seconds.
TEST(ProgressLineText, FieldsKeepTheirColumns) {
  const std::vector<double> series = {0, 50, 100};
  struct Case {
    long long sample, total;
    double cpu, rss_mb, seconds;
  } cases[] = {
      {1, 300, 0.0, 1.0, 3720},     {12, 300, 45.0, 120.3, 288},
      {300, 300, 1234.5, 20480.0, 0}, {99, 300, 100.0, 9.9, 59.4},
  };
  for (bool until_exit : {false, true}) {
    // Started anew for each mode, since the count and time fields are laid out differently in the
    // two.
    std::vector<size_t> columns;
    for (const Case& c : cases) {
      // The same duration goes in as time left and as elapsed time, so both modes meet the same
      // range of lengths.
      ProgressFigures figures{c.sample,       until_exit ? 0 : c.total, c.cpu, c.rss_mb, c.seconds,
                              series.data(), 3,                        until_exit, c.seconds};
      const std::string line = format_progress_line(figures, 200, false);
      SCOPED_TRACE(line);
      // The last entry is where the sparkline starts: three samples in ASCII glyphs take the final
      // three bytes.
      std::vector<size_t> at = {line.find(" cpu "), line.find("%  rss "), line.find(" MB "),
                                line.find(until_exit ? " elapsed  " : " left  "),
                                line.size() - 3};
      // Without this check, a label missing from every line would compare equal as npos and pass.
      for (size_t place : at) ASSERT_NE(place, std::string::npos);
      // The first case sets the reference that the later ones are held to.
      if (columns.empty()) columns = at;
      EXPECT_EQ(at, columns);
    }
  }
}
