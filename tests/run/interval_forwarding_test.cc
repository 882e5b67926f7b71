/*
 * Two functions that decide from the argument list what becomes of --interval are checked here.
 * forwarded_interval_pairs returns the two-token pairs to hand on, and log_interval_note returns a
 * sentence for the user when --logging claims the interval, or an empty string. Both read a token
 * after --interval as its value, whatever it looks like.
 */
#include "run/interval_forwarding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Args = std::vector<std::string>;

// One window option, --logging or --logic empties the answer, whether it stands before or after
// the pair. Repeated pairs are all kept, in their order, and an --interval without a value gives
// nothing.
TEST(IntervalForwarding, HandsOnTwoTokenPairsOnlyInPlainConsoleRuns) {
  struct Case {
    Args given;
    Args forwarded;
  } cases[] = {
      {{"--interval", "2", "--pid", "123"}, {"--interval", "2"}},
      {{"--interval", "2", "--pid", "1", "--interval", "3"},
       {"--interval", "2", "--interval", "3"}},
      {{"--interval=2", "--pid", "123"}, {}},
      {{"--interval", "2", "--pid", "123", "--theme", "nord"}, {}},
      {{"--theme=nord", "--interval", "2"}, {}},
      {{"--interval", "2", "--geometry", "800x600"}, {}},
      {{"--interval", "2", "--fullscreen"}, {}},
      {{"--interval", "2", "--screenshot=a.png"}, {}},
      {{"--logging", "x.csv", "--interval", "2"}, {}},
      {{"--logic", "run", "--interval", "2"}, {}},
      {{"--pid", "1", "--interval"}, {}},
      // The value is skipped, so a value that looks like a window option does not block.
      {{"--interval", "--theme", "--pid", "1"}, {"--interval", "--theme"}},
      {{"--pid", "1"}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& a : c.given) label += a + " ";
    EXPECT_EQ(forwarded_interval_pairs(c.given), c.forwarded) << label;
  }
}

TEST(IntervalForwarding, SaysWhenLoggingKeepsTheIntervalForTheLog) {
  const std::string note =
      "sparkrec: --interval 0.1 is the log's interval here; the samples are 0.5 s apart";
  struct Case {
    Args given;
    // Empty where no note is due. In the last row --logging is the value of --interval, so there
    // is no log to speak of.
    std::string note;
  } cases[] = {
      {{"--logging", "x.csv", "--pid", "1", "--interval", "0.1"}, note},
      {{"--interval", "0.1", "--logging=x.csv", "--cmd", "true"}, note},
      // The interval is the samples', or none was given as a pair, or the run is scripted.
      {{"--pid", "1", "--interval", "0.1"}, ""},
      {{"--logging", "x.csv", "--pid", "1"}, ""},
      {{"--logging", "x.csv", "--pid", "1", "--interval=0.1"}, ""},
      {{"--logging", "x.csv", "--interval"}, ""},
      {{"--logic", "run", "--logging", "x.csv", "--pid", "1", "--interval", "0.1"}, ""},
      // A value is no option.
      {{"--interval", "--logging", "--pid", "1"}, ""},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& a : c.given) label += a + " ";
    // Every row passes the same 0.1 and 0.5, so an empty note can only come from the arguments
    // given.
    EXPECT_EQ(log_interval_note(c.given, 0.1, 0.5), c.note) << label;
  }
}
