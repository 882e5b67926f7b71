/*
 * Table-driven checks of how the four text fields of a recording form (pid, command, interval,
 * samples, in that order) become a RecordingSettings and whether the result may run. The small
 * helpers each start from fresh settings, pass the fields through read_record_fields and return
 * either the settings or a verdict on them. Where settings are compared, the expected side comes
 * from read_recorder_arguments given an equivalent argument list, so the two readers must agree.
 * The fields are expected to be trimmed already; trimming has its own test, and one test chains it
 * with the reading.
 */
#include "app/window_record_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/window_field_numbers.h"
#include "run/run_recorder.h"

using Args = std::vector<std::string>;

namespace {

// A failed read is recorded as a test failure but does not stop the caller, which still gets
// whatever settings were filled in: an ASSERT cannot be used in a function that returns a value.
RecordingSettings settings_of(const RecordFields& trimmed) {
  RecordingSettings settings;
  EXPECT_TRUE(read_record_fields(trimmed, settings));
  return settings;
}

// False means either that a field could not be read or that the values read are out of range;
// unreadable text never reaches the bounds check.
bool fields_within_bounds(const RecordFields& trimmed) {
  RecordingSettings settings;
  return read_record_fields(trimmed, settings) && within_gui_bounds(settings);
}

// What the recorder reads from an argument list, as the window once handed it its fields.
RecordingSettings settings_from(const Args& args) {
  RecordingSettings settings;
  RunResult result;
  // An empty list skips the reader, so four empty fields are compared with default-constructed
  // settings.
  if (!args.empty()) {
    EXPECT_TRUE(read_recorder_arguments(args, settings, result));
  }
  return settings;
}

bool pid_usable(const RecordFields& trimmed) {
  RecordingSettings settings;
  // The result is ignored here, so the verdict is that of pid_field_usable alone, on whatever
  // settings the read left behind.
  read_record_fields(trimmed, settings);
  return pid_field_usable(trimmed, settings);
}

}  // namespace

// Vertical tab and form feed must survive, so a trim built on isspace, which counts both as space,
// would fail the last row. Blanks inside the text stay as well, since a command may need them.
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

// The interval, the count and their product are limited separately, and rows isolate one limit at
// a time: 0.1 s x 61 is only 6.1 s but breaks the count limit of 60, while 0.5 s x 21 is 10.5 s
// with both factors in range. The nan row matters because every ordered comparison with NaN is
// false, so a check that only rejects values below the minimum or above the maximum would let it
// through.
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
      {"an interval with letters after it", "0.5abc", "", false},
      {"an interval with letters after it, samples given", "0.2abc", "5", false},
      {"samples with letters after them", "", "5abc", false},
      {"samples with letters after them, interval given", "0.5", "5abc", false},
      {"two numbers in the interval", "0.2 0.3", "", false},
      {"a fraction of a sample", "0.5", "5.0", false},
      {"a hexadecimal count", "", "0x10", false},
      {"samples after a vertical tab, which the trim leaves", "", "\v5", false},
      {"a signed count", "0.5", "+5", true},
      {"leading zeros", "0.50", "07", true},
      {"no digit before the point", ".5", "", true},
  };
  for (const Case& c : cases) {
    // A pid with no command makes an empty samples field stand for 20; with a command it would
    // mean recording to the end.
    RecordFields fields{"1234", "", c.interval, c.samples};
    EXPECT_EQ(fields_within_bounds(fields), c.passes) << c.name;
  }
}

// A command with the samples field empty is recorded to its end: only the interval is bounded.
TEST(GuiBounds, ACommandToItsEndHasOnlyTheIntervalsBounds) {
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
    // With the command set, 0.6 s passes when samples is empty, but with 20 samples the product is
    // 12 s and the total limit applies again.
    RecordFields fields{"", "make -j4", c.interval, c.samples};
    EXPECT_EQ(fields_within_bounds(fields), c.passes) << c.interval << " x " << c.samples;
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

// Both sides are compared as settings, not as argument text. The --until-exit flag is expected
// just where a command comes with an empty samples field; giving 3 samples drops it.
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
  for (const Case& c : cases) EXPECT_EQ(settings_of(c.fields), settings_from(c.args));
}

// The blank command trims to nothing, so the expected list has no --cmd and the pid counts.
TEST(RecordArguments, TrimmedFieldsPassOnlyTheirText) {
  RecordFields typed{"  1234\t", " \n", "\t0.5 ", " 4\r\n"};
  EXPECT_EQ(settings_of(trim_record_fields(typed)),
            settings_from(Args{"--pid", "1234", "--interval", "0.5", "--samples", "4"}));
}

// The Command field holds a command, whatever it reads like: text that looks like an option is
// run as typed, and a PID beside it, digits or not, is left unread.
TEST(RecordArguments, TheCommandFieldIsACommandAndWinsOverThePid) {
  struct Case {
    RecordFields fields;
    const char* command;
  };
  const Case cases[] = {
      {{"12abc", "sleep 1", "", ""}, "sleep 1"},
      {{"1234", "--help", "", ""}, "--help"},
      {{"", "--verbose", "", "3"}, "--verbose"},
      {{"", "--theme nord", "", ""}, "--theme nord"},
      {{"", "--interval 9", "0.1", "5"}, "--interval 9"},
  };
  for (const Case& c : cases) {
    const RecordingSettings settings = settings_of(c.fields);
    // Fatal, because the next line dereferences the optional.
    ASSERT_TRUE(settings.command.has_value()) << c.command;
    EXPECT_EQ(*settings.command, c.command);
    EXPECT_FALSE(settings.selftest) << c.command;
    EXPECT_FALSE(settings.quiet) << c.command;
    // An interval of 0.1 shows that the field decides, not the 9 inside the command text
    // "--interval 9".
    if (!c.fields.interval.empty()) {
      EXPECT_DOUBLE_EQ(settings.interval, 0.1) << c.command;
    }
    EXPECT_TRUE(pid_usable(c.fields)) << c.command;
  }
}

// A usable pid is digits only, above zero and at most 2147483647, the largest 32-bit int. Leading
// zeros are accepted, but a plus sign is not, unlike in the samples field.
TEST(PidField, ReadOnlyWithoutACommandAndThenAProcessIdWhole) {
  struct Case {
    const char* pid;
    const char* command;
    bool usable;
  } cases[] = {
      {"1234", "", true},
      {"0042", "", true},
      {"", "", true},  // the recorder's own need-pid answer follows
      {"12abc", "", false},
      {"abc", "", false},
      {"-5", "", false},
      {"+5", "", false},
      {"0", "", false},
      {"1 2", "", false},
      {"2147483647", "", true},
      {"2147483648", "", false},
      {"99999999999999999999999", "", false},
      {"12abc", "sleep 1", true},  // the command wins; the PID is not read
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pid_usable(RecordFields{c.pid, c.command, "", ""}), c.usable)
        << '"' << c.pid << "\" with command \"" << c.command << '"';
  }
}

// Being whole is not the same as being allowed: -1 is read successfully here, yet the same text in
// the samples field is refused by the bounds tests above.
TEST(FieldNumbers, CountsAreWholeDecimalNumbersWithinInt) {
  struct Case {
    const char* text;
    bool whole;
    int count;
  } cases[] = {
      {"5", true, 5},
      {"-1", true, -1},
      {"+60", true, 60},
      {"007", true, 7},
      {"2147483647", true, 2147483647},
      {"5abc", false, 0},
      {"abc", false, 0},
      {"", false, 0},
      {" 5", false, 0},
      {"5 ", false, 0},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"4294967297", false, 0},
  };
  for (const Case& c : cases) {
    // No row expects -99, so a call that returned true without storing a number would fail the
    // comparison below. After a refusal the value of count is not checked.
    int count = -99;
    EXPECT_EQ(field_count(c.text, count), c.whole) << '"' << c.text << '"';
    if (c.whole) {
      EXPECT_EQ(count, c.count) << '"' << c.text << '"';
    }
  }
}
