/*
 * Checks how the texts of four recording fields (pid, command, interval, samples) are trimmed,
 * held to the window's limits and turned into recorder arguments. The functions take and return
 * plain values, so the tests need no window and share no state. An empty samples field has two
 * meanings that run through the tests: 20 samples for a pid, but recording to the end for a
 * command.
 */
#include "app/gui_record_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Args = std::vector<std::string>;

// Blanks inside the text stay, and vertical tabs and form feeds are not stripped, so isspace would
// be too wide a test here.
TEST(TrimWhitespace, StripsSpacesTabsCarriageReturnsAndLineFeedsAtBothEnds) {
  struct Case {
    std::string text;
    std::string trimmed;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {" \t\r\n", ""},
      {"  1234  ", "1234"},
      {"\t\r\n sleep 5 \n\r\t", "sleep 5"},
      {"a  b", "a  b"},
      {"x", "x"},
      {"\v5\f", "\v5\f"},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_whitespace(c.text), c.trimmed) << '"' << c.text << '"';
}

// Each limit is inclusive and applies by itself as well as through the product: 0.1 s x 61 is only
// 6.1 s but has too many samples. NaN compares false with both ends of a range, so the check must
// reject it by failing to be inside, not by being outside.
TEST(GuiBounds, IntervalSamplesAndTheirProduct) {
  struct Case {
    const char* name;
    const char* interval;
    const char* samples;
    bool passes;
  } cases[] = {
      {"both empty: the recorder's 0.5 s x 20", "", "", true},
      {"empty samples: 0.5 s x 20 is exactly 10 s", "0.5", "", true},
      {"empty samples: 0.6 s x 20 is 12 s", "0.6", "", false},
      {"empty interval: 0.5 s x 20", "", "20", true},
      {"empty interval: 0.5 s x 21", "", "21", false},
      {"2 s x 5 is exactly 10 s", "2", "5", true},
      {"2 s x 6", "2", "6", false},
      {"0.25 s x 40", "0.25", "40", true},
      {"most samples", "0.1", "60", true},
      {"one sample too many", "0.1", "61", false},
      {"no samples", "", "0", false},
      {"negative samples", "", "-1", false},
      {"samples beyond int must not wrap to 1", "", "4294967297", false},
      {"shortest interval", "0.05", "1", true},
      {"interval too short", "0.04", "1", false},
      {"longest interval", "2", "1", true},
      {"interval too long", "2.5", "1", false},
      {"exponent", "1e-1", "", true},
      {"interval of letters is 0", "abc", "1", false},
      {"samples of letters are 0", "", "abc", false},
      {"interval not a number", "nan", "1", false},
      {"infinite interval", "inf", "1", false},
      {"trailing letters read as 0.5; the recorder refuses them", "0.5abc", "", true},
  };
  for (const Case& c : cases) {
    RecordFields fields{"1234", "", c.interval, c.samples};
    EXPECT_EQ(within_gui_bounds(fields), c.passes) << c.name;
  }
}

// A command with the samples field empty is recorded to its end: only the interval is bounded.
TEST(GuiBounds, ACommandToItsEndHasOnlyTheIntervalsBounds) {
  // The product counts again once a number of samples is given: 0.6 s passes with the field empty,
  // but 0.6 s x 20 is 12 s and fails.
  struct Case {
    const char* interval;
    const char* samples;
    bool passes;
  } cases[] = {
      {"", "", true},    {"0.6", "", true},  {"2", "", true},    {"0.05", "", true},
      {"2.5", "", false}, {"0.04", "", false}, {"abc", "", false}, {"0.6", "20", false},
      {"0.5", "20", true},
  };
  for (const Case& c : cases) {
    RecordFields fields{"", "make -j4", c.interval, c.samples};
    EXPECT_EQ(within_gui_bounds(fields), c.passes) << c.interval << " x " << c.samples;
    // Whether a command runs to its end depends on the samples field alone, even where the
    // interval is refused.
    EXPECT_EQ(records_to_the_end(fields), *c.samples == '\0') << c.samples;
  }
  EXPECT_FALSE(records_to_the_end({"1234", "", "", ""})) << "a pid keeps the 20 samples";
}

TEST(GuiBounds, RefusalIsTheBoundsLineWithExitCode2) {
  RunResult result = gui_bounds_result();
  EXPECT_EQ(result.text, "");
  EXPECT_EQ(result.lines,
            (Args{"sparkrec: GUI recording must be interval 0.05..2s, samples 1..60, at most ~10s "
                  "total (empty = 0.5s x 20)"}));
  EXPECT_EQ(result.exit_code, 2);
}

// Empty fields add no option. --until-exit comes last, and only for a command without a sample
// count. Numbers are not rewritten, so "0.50" and "07" arrive unchanged, and a pid and a command
// typed together are both passed on.
TEST(RecordArguments, PairsInFixedOrderWithTextsAsTyped) {
  struct Case {
    RecordFields fields;
    Args args;
  } cases[] = {
      {{"", "", "", ""}, {}},
      {{"1234", "", "", ""}, {"--pid", "1234"}},
      {{"", "sleep 5", "", ""}, {"--cmd", "sleep 5", "--until-exit"}},
      {{"", "sleep 5", "0.2", ""}, {"--cmd", "sleep 5", "--interval", "0.2", "--until-exit"}},
      {{"", "sleep 5", "", "3"}, {"--cmd", "sleep 5", "--samples", "3"}},
      {{"1234", "make -j2", "0.50", "07"},
       {"--pid", "1234", "--cmd", "make -j2", "--interval", "0.50", "--samples", "07"}},
      {{"", "", "", "3"}, {"--samples", "3"}},
  };
  for (const Case& c : cases) EXPECT_EQ(record_arguments(c.fields), c.args);
}

TEST(RecordArguments, TrimmedFieldsPassOnlyTheirText) {
  // The command field holds only blanks, so trimming empties it and no --cmd may appear.
  RecordFields typed{"  1234\t", " \n", "\t0.5 ", " 4\r\n"};
  EXPECT_EQ(record_arguments(trim_record_fields(typed)),
            (Args{"--pid", "1234", "--interval", "0.5", "--samples", "4"}));
}
