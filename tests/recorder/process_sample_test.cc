/*
 * Checks how a process's CPU time and resident memory are read from /proc. The text parsers come
 * first, on fixed strings; then live processes are read in two ways, by a single call on a pid and
 * by a reader that is opened once and read repeatedly. The single call mostly serves as the
 * yardstick: reads by it before or after a reader's own read give the range the reader must fall
 * in. A reader has to be opened before it is read, and goes back to refusing reads once it is
 * closed or a later open fails.
 */
#include "recorder/process_sample.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/pid_reuse.h"
#include "tests/support/read_process_sample.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"
#include "tests/support/wait_until.h"

// The name may hold blanks and parentheses, so fields can only be counted from the last ')'. After
// it the state is the first field, utime the twelfth and stime the thirteenth: in "77 () ) () R 1
// 77 77 0 -1 4194560 5 0 0 0 9 11" that gives 9 and 11.
TEST(StatLine, ParsesUtimeAndStimeAfterTheLastParenthesis) {
  struct Case {
    const char* name;
    const char* line;
    bool ok;
    // The whole unsigned range must survive: one case carries 18446744073709551615, the largest
    // uint64_t, which a signed conversion could not hold.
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
    // The outputs are compared only after a success; what a failed parse leaves in them is not
    // laid down here.
    if (c.ok) {
      EXPECT_EQ(utime, c.utime) << c.name;
      EXPECT_EQ(stime, c.stime) << c.name;
    }
  }
}

TEST(StatFields, ParsesTheFieldsUpToStarttimeAndTheName) {
  struct Case {
    const char* name;
    const char* text;
    bool ok;
    // Given by position in the cases: state, ppid, utime, stime, cutime, cstime, num_threads,
    // starttime. The thread count is the eighteenth field after the name and starttime the
    // twentieth, so a text that stops one field short of it must fail as a whole.
    StatFields fields;
    const char* comm;
  } cases[] = {
      {"kernel's shape",
       "4242 (a) (b) S 17 4242 4242 0 -1 4194560 120 3000 0 2 25 7 300 40 20 0 3 0 987654 "
       "1234567 89 18446744073709551615\n",
       true,
       {'S', 17, 25, 7, 300, 40, 3, 987654},
       "a) (b"},
      {"zombie, negative reaped times held at 0",
       "9 (z) Z 1 9 9 0 -1 0 0 0 0 0 4 5 -1 -2 20 0 1 0 77",
       true,
       {'Z', 1, 4, 5, 0, 0, 1, 77},
       "z"},
      {"cut before starttime", "9 (z) Z 1 9 9 0 -1 0 0 0 0 0 4 5 0 0 20 0 1 0", false, {}, "z"},
      {"no name end", "9 (z Z 1 9 9 0 -1 0 0 0 0 0 4 5 0 0 20 0 1 0 77", false, {}, ""},
  };
  for (const Case& c : cases) {
    StatFields fields;
    EXPECT_EQ(parse_stat_fields(c.text, fields), c.ok) << c.name;
    // Checked before failed cases are skipped, because the name does not depend on the fields: a
    // text cut before starttime still yields "z". The name runs from the first '(' to the last
    // ')', hence "a) (b"; without a closing ')' it is empty.
    EXPECT_EQ(parse_stat_comm(c.text), c.comm) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(fields.state, c.fields.state) << c.name;
    EXPECT_EQ(fields.ppid, c.fields.ppid) << c.name;
    EXPECT_EQ(fields.utime, c.fields.utime) << c.name;
    EXPECT_EQ(fields.stime, c.fields.stime) << c.name;
    EXPECT_EQ(fields.cutime, c.fields.cutime) << c.name;
    EXPECT_EQ(fields.cstime, c.fields.cstime) << c.name;
    EXPECT_EQ(fields.num_threads, c.fields.num_threads) << c.name;
    EXPECT_EQ(fields.starttime, c.fields.starttime) << c.name;
  }
}

// 0 stands both for a missing line and for a line without a figure. The label must begin a line
// and be followed directly by its colon, so neither "VmRSSx:" nor "xVmRSS:" may match.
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
  // A child that never settles is ended here, so callers that get -1 have nothing to clean up. A
  // failed start is passed on as it is.
  if (pid > 0 && !wait_until_sleeping(pid, 30)) {
    kill_and_reap_process(pid);
    return -1;
  }
  return pid;
}

// Also counts ".", ".." and the descriptor opendir itself uses: with only 0, 1 and 2 open it
// returns 6. Only the difference between two counts means anything.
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
  // Several reads through one opened reader: each must start again at the beginning of the files,
  // where a plain further read would find their end.
  for (int i = 0; i < 3; ++i) {
    ProcessSample sample;
    ASSERT_TRUE(reader.read(sample)) << "read " << i;
    // The clock in nanoseconds, stat in ticks cut down: the same time within two ticks.
    EXPECT_GE(sample.cpu_ns, expected.cpu_ns) << "read " << i;
    // At 100 ticks a second, 9 ms of user time and 9 ms of system time both show as 0 ticks in
    // stat, while the clock says 18 ms: still under the two ticks, 20 ms, allowed here.
    EXPECT_LT(sample.cpu_ns, expected.cpu_ns + 2 * ticks_to_ns(1)) << "read " << i;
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
  // volatile keeps the compiler from dropping the loop that burns the time.
  volatile uint64_t spin = 0;
  ProcessSample later;
  EXPECT_TRUE(wait_until([&] {
    // The work is part of the condition, so every further try adds CPU time until the reader's
    // figure moves.
    for (int i = 0; i < 10000000; ++i) spin = spin + i;
    return reader.read(later) && later.cpu_ns > first.cpu_ns;
  }));
}

TEST(ProcessSampleReader, AProcessThatEndedIsGone) {
  pid_t pid = start_settled_sleep();
  ASSERT_GT(pid, 0);
  ProcessSampleReader reader;
  ASSERT_TRUE(reader.open(pid));
  ProcessSample sample;
  ASSERT_TRUE(reader.read(sample));
  // The reaping matters: a killed child that nobody has waited for stays in /proc as a zombie.
  kill_and_reap_process(pid);
  EXPECT_FALSE(reader.read(sample));
}

// The pid of a process that ended goes to another: a reader of the first never reads the second,
// idle or busy (a busy one's clock would show a leap).
TEST(ProcessSampleReader, NeverReadsANewProcessUnderTheSamePid) {
  const std::vector<std::vector<std::string>> successors = {{"/bin/sleep", "100"},
                                                            {"/usr/bin/sha256sum", "/dev/zero"}};
  for (const std::vector<std::string>& successor_argv : successors) {
    SCOPED_TRACE(successor_argv[0]);
    pid_t pid = start_settled_sleep();
    ASSERT_GT(pid, 0);
    ProcessSampleReader reader;
    ASSERT_TRUE(reader.open(pid));
    ProcessSample sample;
    ASSERT_TRUE(reader.read(sample));
    kill_and_reap_process(pid);
    // Possible only once the old process is reaped, for until then its pid is still taken.
    pid_t successor = start_process_as(pid, successor_argv);
    if (successor < 0)
      GTEST_SKIP() << "cannot start a process as pid " << pid << ": " << strerror(errno);
    ASSERT_EQ(successor, pid);
    ProcessSample other;
    // Makes sure the newcomer can be read under this pid, so that the reader's failure below
    // cannot come from there being no process at all.
    EXPECT_TRUE(wait_until([&] { return read_process_sample(pid, other); }));
    EXPECT_FALSE(reader.read(sample));
    kill_and_reap_process(successor);
  }
}

// The clock and stat count the same time: stat in whole ticks (utime and stime each cut down),
// the clock to the nanosecond, so a read between two stat reads lies between them, give or take
// two ticks.
TEST(ProcessSampleReader, TheCpuClockAgreesWithStatForABusyProcess) {
  const pid_t busy = start_process({"/usr/bin/sha256sum", "/dev/zero"});
  ASSERT_GT(busy, 0);
  ProcessSampleReader reader;
  ASSERT_TRUE(reader.open(busy));
  // Without the clock the loop below would only compare stat with itself.
  ASSERT_TRUE(reader.reads_cpu_clock()) << "the kernel refuses this process's CPU clock";
  const uint64_t tick = ticks_to_ns(1);
  for (int i = 0; i < 20; ++i) {
    ProcessSample before, clock, after;
    ASSERT_TRUE(read_process_sample(busy, before));
    ASSERT_TRUE(reader.read(clock));
    ASSERT_TRUE(read_process_sample(busy, after));
    // The tick is added on the left, not taken from the right: in unsigned arithmetic a young
    // process's 0 minus a tick would wrap round to a huge number.
    EXPECT_GE(clock.cpu_ns + tick, before.cpu_ns) << i;
    EXPECT_LE(clock.cpu_ns, after.cpu_ns + 2 * tick) << i;
    usleep(20000);
  }
  kill_and_reap_process(busy);
}

// Where the clock is refused, stat's ticks stand in: whole ticks, and the same as stat's.
TEST(ProcessSampleReader, FallsBackToStatWithoutTheClock) {
  const pid_t busy = start_process({"/usr/bin/sha256sum", "/dev/zero"});
  ASSERT_GT(busy, 0);
  ProcessSampleReader reader;
  // Forces the fallback even where the kernel grants the clock, so the test does not depend on the
  // machine.
  reader.use_cpu_clock = false;
  ASSERT_TRUE(reader.open(busy));
  EXPECT_FALSE(reader.reads_cpu_clock());
  const uint64_t tick = ticks_to_ns(1);
  ProcessSample before, read, after;
  // Waits for a figure above 0, since 0 is a multiple of any tick and would prove nothing below.
  ASSERT_TRUE(wait_until([&] {
    return read_process_sample(busy, before) && reader.read(read) &&
           read_process_sample(busy, after) && read.cpu_ns > 0;
  }));
  EXPECT_EQ(read.cpu_ns % tick, 0u);
  // No slack is needed here: all three figures come from the same tick counts, which do not go
  // down while the process runs.
  EXPECT_GE(read.cpu_ns, before.cpu_ns);
  EXPECT_LE(read.cpu_ns, after.cpu_ns);
  kill_and_reap_process(busy);
}

TEST(ProcessSampleReader, RefusesWhatItCannotRead) {
  ProcessSampleReader reader;
  ProcessSample sample;
  EXPECT_FALSE(reader.read(sample)) << "never opened";
  EXPECT_FALSE(reader.open(INT_MAX)) << "no such process";
  EXPECT_FALSE(reader.read(sample)) << "after a failed open";
  // A failed open does not spoil the reader: it can be opened again afterwards.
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
    // Two descriptors in all, not four: the second open has replaced the first pair.
    EXPECT_EQ(open_descriptor_count(), before + 2);
    // A failed open also gives up the pair held before it.
    EXPECT_FALSE(reader.open(INT_MAX));
    EXPECT_EQ(open_descriptor_count(), before);
    // Left open on purpose: the end of the block must close it through the destructor.
    ASSERT_TRUE(reader.open(getpid()));
  }
  EXPECT_EQ(open_descriptor_count(), before);
}

TEST(TextFromStart, ReadsTheWholeTextWhateverItsLengthAndEveryTimeAgain) {
  TempDir dir;
  // Sizes just below, at and beyond 64 and 4096 bytes, where a buffer may come out exactly full.
  for (size_t size : {1, 62, 63, 64, 4095, 4096, 10000}) {
    std::string content;
    // The letters repeat every 26 bytes, which divides neither 64 nor 4096, so a block of such a
    // size lost or read twice shifts the pattern and shows.
    for (size_t i = 0; i < size; ++i) content += static_cast<char>('a' + i % 26);
    write_whole_file(dir.file("text"), content);
    int fd = open(dir.file("text").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string text;
    // The second round uses the same descriptor and the same string: neither the file position nor
    // the text left by the first round may affect the result.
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
  // Nine characters, within the 15 the kernel keeps, so nothing is cut off. Both lines hold a ')'
  // and the tail looks like fields: stopping at the first ')' or at the line's end would read the
  // wrong ones.
  const char name[] = "a)\nb) 1 2";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    prctl(PR_SET_NAME, name, 0, 0, 0);
    while (true) pause();
  }
  const std::string comm = "/proc/" + std::to_string(pid) + "/comm";
  // Until the child has renamed itself, stat would show an ordinary name and the test would check
  // nothing. comm adds a newline of its own after the name.
  bool renamed = wait_until([&] { return read_whole_file(comm) == std::string(name) + "\n"; });
  ProcessSample sample;
  bool read = read_process_sample(pid, sample);
  kill_and_reap_process(pid);
  // Asserted only after the child is reaped, since a failed ASSERT returns from the test at once.
  ASSERT_TRUE(renamed);
  EXPECT_TRUE(read);
  EXPECT_GT(sample.rss_kb, 0);
}

namespace {

// Whether `pid` is a kernel thread: PF_KTHREAD in its stat's flags, the ninth field.
bool is_kernel_thread(pid_t pid) {
  const std::string stat = read_whole_file("/proc/" + std::to_string(pid) + "/stat");
  const size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return false;
  char state = 0;
  int ppid = 0, group = 0, session = 0, tty = 0, foreground = 0;
  unsigned flags = 0;
  // The flags count only if all seven fields were read. For example 69238880 (0x4208060) holds the
  // bit 0x00200000, while 4194560 (0x400100) does not.
  return std::sscanf(stat.c_str() + name_end + 1, " %c %d %d %d %d %d %u", &state, &ppid, &group,
                     &session, &tty, &foreground, &flags) == 7 &&
         (flags & 0x00200000u) != 0;
}

// A kernel thread this process can see: kthreadd, pid 2, on a machine; none in a pid namespace
// of its own (a container, a test root), where 0 is returned.
pid_t visible_kernel_thread() {
  // Judged by its flags rather than its number, because in a pid namespace pid 2 may be an
  // ordinary process.
  if (is_kernel_thread(2)) return 2;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  pid_t found = 0;
  while (dirent* entry = readdir(proc)) {
    // atoi turns names such as "self" into 0, which the check below passes over.
    const pid_t pid = std::atoi(entry->d_name);
    if (pid > 0 && is_kernel_thread(pid)) {
      found = pid;
      break;
    }
  }
  closedir(proc);
  return found;
}

// Processes a test started, ended however the test ends.
struct StartedProcesses {
  std::vector<pid_t> pids;
  ~StartedProcesses() {
    // Failed starts are kept in the list too, and skipped here: for kill(), 0 and negative numbers
    // mean groups of processes, not a single one.
    for (pid_t pid : pids)
      if (pid > 0) kill_and_reap_process(pid);
  }
};

}  // namespace

// statm's resident pages and status's VmRSS count the same pages, for small and large processes,
// and both are 0 for a kernel thread. A running process may touch pages at any moment, so statm
// is read between two reads of VmRSS and must lie between them.
TEST(ProcessSampleReader, StatmResidentEqualsVmRss) {
  StartedProcesses dds;
  for (const char* size : {"1M", "48M", "160M"}) {
    const std::string block = std::string("bs=") + size;
    dds.pids.push_back(start_process({"/bin/dd", "if=/dev/zero", "of=/dev/null", block.c_str(),
                                      "count=100000000", "status=none"}));
  }
  // dd touches its whole buffer with the first block it copies.
  for (pid_t dd : dds.pids) {
    ASSERT_GT(dd, 0);
    ASSERT_TRUE(wait_until([&] { return status_rss_kb(dd) > 1024; }));
  }
  std::vector<pid_t> pids = dds.pids;
  pids.push_back(getpid());
  const pid_t kernel_thread = visible_kernel_thread();
  if (kernel_thread > 0)
    pids.push_back(kernel_thread);
  else
    std::printf("no kernel thread in sight (a pid namespace of its own): not read\n");
  for (pid_t pid : pids) {
    ProcessSampleReader reader;
    ASSERT_TRUE(reader.open(pid)) << pid;
    // A kernel thread has no VmRSS line, so both ends of the range are set to 0 and statm must say
    // exactly 0. When none was found kernel_thread is 0, which matches no pid in the list.
    const long before = pid == kernel_thread ? 0 : status_rss_kb(pid);
    ProcessSample from_statm;
    ASSERT_TRUE(reader.read(from_statm)) << pid;
    const long after = pid == kernel_thread ? 0 : status_rss_kb(pid);
    ASSERT_GE(before, 0) << pid;
    ASSERT_GE(after, 0) << pid;
    // Memory may shrink as well as grow between the two reads, hence min and max: with 5000 kB
    // before and 4800 kB after, anything from 4800 to 5000 passes. If both are the same, statm
    // must match exactly.
    EXPECT_GE(from_statm.rss_kb, std::min(before, after)) << "pid " << pid << ", VmRSS " << before
                                                          << " then " << after << " kB";
    EXPECT_LE(from_statm.rss_kb, std::max(before, after)) << "pid " << pid << ", VmRSS " << before
                                                          << " then " << after << " kB";
  }
}
