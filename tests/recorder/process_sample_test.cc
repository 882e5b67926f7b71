#include "recorder/process_sample.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/read_process_sample.h"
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

// A `sleep` that has finished starting: its CPU time and memory no longer change.
static pid_t start_settled_sleep() {
  pid_t pid = start_process({"/bin/sleep", "100"});
  if (pid > 0 && !wait_until_sleeping(pid, 30)) {
    kill_and_reap_process(pid);
    return -1;
  }
  return pid;
}

static int open_descriptor_count() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

TEST(ProcessSampleReader, ReadsBothFilesAfreshEachTime) {
  pid_t pid = start_settled_sleep();
  ASSERT_GT(pid, 0);
  ProcessSample expected;
  ASSERT_TRUE(read_process_sample(pid, expected));
  ProcessSampleReader reader;
  ASSERT_TRUE(reader.open(pid));
  for (int i = 0; i < 3; ++i) {
    ProcessSample sample;
    ASSERT_TRUE(reader.read(sample)) << "read " << i;
    EXPECT_EQ(sample.cpu_ticks, expected.cpu_ticks) << "read " << i;
    EXPECT_EQ(sample.rss_kb, expected.rss_kb) << "read " << i;
  }
  kill_and_reap_process(pid);
}

TEST(ProcessSampleReader, SeesTheCpuTimeGrow) {
  ProcessSampleReader reader;
  ASSERT_TRUE(reader.open(getpid()));
  ProcessSample first;
  ASSERT_TRUE(reader.read(first));
  EXPECT_GT(first.rss_kb, 0);
  volatile uint64_t spin = 0;
  ProcessSample later;
  EXPECT_TRUE(wait_until([&] {
    for (int i = 0; i < 10000000; ++i) spin = spin + i;
    return reader.read(later) && later.cpu_ticks > first.cpu_ticks;
  }));
}

TEST(ProcessSampleReader, AProcessThatEndedIsGone) {
  pid_t pid = start_settled_sleep();
  ASSERT_GT(pid, 0);
  ProcessSampleReader reader;
  ASSERT_TRUE(reader.open(pid));
  ProcessSample sample;
  ASSERT_TRUE(reader.read(sample));
  kill_and_reap_process(pid);
  EXPECT_FALSE(reader.read(sample));
}

// A child running `sleep` under the given pid (clone3 with set_tid); -1 with errno when the
// kernel refuses: choosing a pid needs CAP_SYS_ADMIN, and the pid must be free.
static pid_t start_sleep_as(pid_t wanted) {
  pid_t tids[1] = {wanted};
  clone_args args = {};
  args.exit_signal = SIGCHLD;
  args.set_tid = reinterpret_cast<uintptr_t>(tids);
  args.set_tid_size = 1;
  long pid = syscall(SYS_clone3, &args, sizeof args);
  if (pid == 0) {
    execl("/bin/sleep", "sleep", "100", static_cast<char*>(nullptr));
    _exit(127);
  }
  return static_cast<pid_t>(pid);
}

TEST(ProcessSampleReader, NeverReadsANewProcessUnderTheSamePid) {
  pid_t pid = start_settled_sleep();
  ASSERT_GT(pid, 0);
  ProcessSampleReader reader;
  ASSERT_TRUE(reader.open(pid));
  kill_and_reap_process(pid);
  pid_t successor = start_sleep_as(pid);
  if (successor < 0)
    GTEST_SKIP() << "cannot start a process as pid " << pid << ": " << strerror(errno);
  ASSERT_EQ(successor, pid);
  ProcessSample sample;
  EXPECT_TRUE(wait_until([&] { return read_process_sample(pid, sample); }));
  EXPECT_FALSE(reader.read(sample));
  kill_and_reap_process(successor);
}

TEST(ProcessSampleReader, RefusesWhatItCannotRead) {
  ProcessSampleReader reader;
  ProcessSample sample;
  EXPECT_FALSE(reader.read(sample)) << "never opened";
  EXPECT_FALSE(reader.open(INT_MAX)) << "no such process";
  EXPECT_FALSE(reader.read(sample)) << "after a failed open";
  ASSERT_TRUE(reader.open(getpid()));
  reader.close();
  EXPECT_FALSE(reader.read(sample)) << "after close";
}

TEST(ProcessSampleReader, LeavesNoDescriptorOpen) {
  const int before = open_descriptor_count();
  {
    ProcessSampleReader reader;
    ASSERT_TRUE(reader.open(getpid()));
    ASSERT_TRUE(reader.open(getpid())) << "opening again closes the first pair";
    EXPECT_EQ(open_descriptor_count(), before + 2);
    EXPECT_FALSE(reader.open(INT_MAX));
    EXPECT_EQ(open_descriptor_count(), before);
    ASSERT_TRUE(reader.open(getpid()));
  }
  EXPECT_EQ(open_descriptor_count(), before);
}

TEST(TextFromStart, ReadsTheWholeTextWhateverItsLengthAndEveryTimeAgain) {
  TempDir dir;
  for (size_t size : {1, 62, 63, 64, 4095, 4096, 10000}) {
    std::string content;
    for (size_t i = 0; i < size; ++i) content += static_cast<char>('a' + i % 26);
    write_whole_file(dir.file("text"), content);
    int fd = open(dir.file("text").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string text;
    for (int round = 0; round < 2; ++round) {
      size_t length = 0;
      ASSERT_TRUE(read_text_from_start(fd, text, length)) << size;
      EXPECT_EQ(std::string(text.c_str(), length), content) << size << " round " << round;
    }
    close(fd);
  }
}

TEST(TextFromStart, NothingToReadIsAFailure) {
  TempDir dir;
  write_whole_file(dir.file("empty"), "");
  int fd = open(dir.file("empty").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string text;
  size_t length = 0;
  EXPECT_FALSE(read_text_from_start(fd, text, length));
  close(fd);
  EXPECT_FALSE(read_text_from_start(-1, text, length));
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
  kill_and_reap_process(pid);
  ASSERT_TRUE(renamed);
  EXPECT_TRUE(read);
  EXPECT_GT(sample.rss_kb, 0);
}

// statm's resident pages and status's VmRSS count the same pages, for small and large processes,
// and both are 0 for a kernel thread. A running process may touch pages at any moment, so statm
// is read between two reads of VmRSS and must lie between them.
TEST(ProcessSampleReader, StatmResidentEqualsVmRss) {
  std::vector<pid_t> pids = {getpid(), 2 /* kthreadd */};
  for (const char* size : {"1M", "48M", "160M"}) {
    const std::string block = std::string("bs=") + size;
    pids.push_back(start_process({"/bin/dd", "if=/dev/zero", "of=/dev/null", block.c_str(),
                                  "count=100000000", "status=none"}));
  }
  // dd touches its whole buffer with the first block it copies.
  for (size_t i = 2; i < pids.size(); ++i) {
    ASSERT_GT(pids[i], 0);
    ASSERT_TRUE(wait_until([&] { return status_rss_kb(pids[i]) > 1024; }));
  }
  for (pid_t pid : pids) {
    ProcessSampleReader reader;
    ASSERT_TRUE(reader.open(pid)) << pid;
    const long before = pid == 2 ? 0 : status_rss_kb(pid);
    ProcessSample from_statm;
    ASSERT_TRUE(reader.read(from_statm)) << pid;
    const long after = pid == 2 ? 0 : status_rss_kb(pid);
    ASSERT_GE(before, 0) << pid;
    ASSERT_GE(after, 0) << pid;
    EXPECT_GE(from_statm.rss_kb, std::min(before, after)) << "pid " << pid << ", VmRSS " << before
                                                          << " then " << after << " kB";
    EXPECT_LE(from_statm.rss_kb, std::max(before, after)) << "pid " << pid << ", VmRSS " << before
                                                          << " then " << after << " kB";
  }
  for (size_t i = 2; i < pids.size(); ++i) kill_and_reap_process(pids[i]);
}
