/*
 * Checks that format_message expands printf formats and cuts long results.
 */
#include "frame/format_message.h"

#include <gtest/gtest.h>

#include <string>

TEST(FormatMessage, FormatsLikePrintf) {
  EXPECT_EQ(format_message("sample %d: cpu %.1f%% rss %.1f MB\n", 3, 99.95, 1.0),
            "sample 3: cpu 100.0% rss 1.0 MB\n");
  EXPECT_EQ(format_message("%s", ""), "");
}

TEST(FormatMessage, CutsLongResultsTo8191Bytes) {
  // 8191 bytes is the longest result kept whole: 8192 loses one byte, and what remains must be an
  // exact prefix.
  struct Case {
    size_t length;
    size_t expected;
  } cases[] = {{8190, 8190}, {8191, 8191}, {8192, 8191}, {10000, 8191}};
  for (const Case& c : cases) {
    std::string long_text(c.length, 'x');
    std::string out = format_message("%s", long_text.c_str());
    EXPECT_EQ(out.size(), c.expected) << c.length;
    EXPECT_EQ(out, long_text.substr(0, c.expected));
  }
}
