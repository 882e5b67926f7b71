#include "recorder/process_sample.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"
#include "tests/support/wait_until.h"

TEST(StatLine, ParsesUtimeAndStimeAfterTheLastParenthesis) {
  struct Case {
    const char* name;
    const char* line;
    bool ok;
    uint64_t utime;
    uint64_t stime;
  } cases[] = {
      {"plain", "1234 (bash) S 1 1234 1234 34816 1234 4194304 1000 2000 3 4 250 75 0 0 20 0\n",
       true, 250, 75},
      {"parens in name", "77 () ) () R 1 77 77 0 -1 4194560 5 0 0 0 9 11 0 0 20 0 1 0\n", true, 9,
       11},
      {"blanks in name", "8 (a b  c) S 2 0 0 0 -1 69238880 0 0 0 0 18446744073709551615 1 0\n",
       true, 18446744073709551615ull, 1},
      {"no newline", "5 (x) Z 1 5 5 0 -1 0 0 0 0 0 3 4", true, 3, 4},
      {"truncated", "1234 (bash) S 1 1234 12", false, 0, 0},
      {"no stime", "1234 (bash) S 1 1234 1234 34816 1234 4194304 1000 2000 3 4 250", false, 0, 0},
      {"ends at name", "1234 (bash)", false, 0, 0},
      {"one char after name", "1234 (bash) ", false, 0, 0},
      {"no name end", "1234 (bash S 1 1234 1234 34816 1234 4194304 1000 2000 3 4 250 75", false, 0,
       0},
      {"empty", "", false, 0, 0},
  };
  for (const Case& c : cases) {
    uint64_t utime = 0;
    uint64_t stime = 0;
    EXPECT_EQ(parse_stat_line(c.line, utime, stime), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(utime, c.utime) << c.name;
      EXPECT_EQ(stime, c.stime) << c.name;
    }
  }
}

TEST(StatusText, ReadsTheVmRSSLineInKilobytes) {
  struct Case {
    const char* name;
    const char* text;
    long rss_kb;
  } cases[] = {
      {"process", "Name:\tsleep\nVmPeak:\t    8000 kB\nVmRSS:\t    1792 kB\nThreads:\t1\n", 1792},
      {"last line, no newline", "Name:\tx\nVmRSS:\t  12 kB", 12},
      {"kernel thread", "Name:\tkthreadd\nState:\tS (sleeping)\nThreads:\t1\n", 0},
      {"VmRSS without figure", "VmRSS:\n", 0},
      {"look-alike", "VmRSSx:\t99 kB\nxVmRSS:\t98 kB\n", 0},
      {"empty", "", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_status_rss_kb(c.text), c.rss_kb) << c.name;
}

TEST(ProcessSample, ReadsALiveProcess) {
  ProcessSample sample;
  ASSERT_TRUE(read_process_sample(getpid(), sample));
  EXPECT_GT(sample.rss_kb, 0);
}

TEST(ProcessSample, FailsForAMissingProcess) {
  ProcessSample sample;
  // Above the kernel's largest possible pid.
  EXPECT_FALSE(read_process_sample(INT_MAX, sample));
}

// A process may name itself anything, a newline included, and the kernel writes the name into
// the stat file as it is: the fields still follow the name's last ')', past the first line.
TEST(ProcessSample, ReadsAProcessWhoseNameHoldsANewline) {
  const char name[] = "a)\nb) 1 2";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    prctl(PR_SET_NAME, name, 0, 0, 0);
    while (true) pause();
  }
  const std::string comm = "/proc/" + std::to_string(pid) + "/comm";
  bool renamed = wait_until([&] { return read_whole_file(comm) == std::string(name) + "\n"; });
  ProcessSample sample;
  bool read = read_process_sample(pid, sample);
  end_process(pid);
  ASSERT_TRUE(renamed);
  EXPECT_TRUE(read);
  EXPECT_GT(sample.rss_kb, 0);
}
