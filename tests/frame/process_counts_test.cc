/*
 * Checks the running-process figure parsed from stat text, the count of directory entries that
 * begin with a digit, and a live sample that returns two counts as strings. The first two work on
 * made-up input and expect exact results; the live figures can only be bounded from below.
 */
#include "frame/process_counts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "tests/support/temp_dir.h"

TEST(ProcessCounts, ProcsRunningFromStatText) {
  struct Case {
    const char* name;
    const char* text;
    long running;
  } cases[] = {
      {"stat", "cpu  10 0 5 100\nctxt 123\nprocs_running 3\nprocs_blocked 0\n", 3},
      {"last line", "procs_blocked 1\nprocs_running 12", 12},
      {"missing", "cpu  10 0 5 100\nprocs_blocked 7\n", 0},
      {"no figure", "procs_running\n", 0},
      {"empty", "", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_procs_running(c.text), c.running) << c.name;
}

TEST(ProcessCounts, CountsEntriesThatBeginWithADigit) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  // 1, 22, 312 and 9x count, since a leading digit is enough; self, net and x1 do not, which gives
  // 4.
  for (const char* name : {"1", "22", "312", "9x", "self", "net", "x1"})
    ASSERT_EQ(mkdir(dir.file(name).c_str(), 0700), 0);
  EXPECT_EQ(count_numeric_entries(dir.path.c_str()), 4u);
  EXPECT_EQ(count_numeric_entries(dir.file("missing").c_str()), 0u);
}

TEST(ProcessCounts, SamplesThisSystem) {
  std::vector<std::string> counts = sample_process_counts();
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_GE(std::atol(counts[0].c_str()), 1);  // this test at least
  EXPECT_GE(std::atol(counts[1].c_str()), 1);  // and it is running
  // atol stops quietly at the first non-digit, so trailing text or a newline would pass the checks
  // above.
  for (const std::string& count : counts)
    EXPECT_EQ(count.find_first_not_of("0123456789"), std::string::npos) << count;
}
