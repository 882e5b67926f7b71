// The CPU figures at the edges of a recording, at intervals from near the kernel's tick to a
// second: no sample beyond what the command's processes could use (each of these commands is
// made of single-threaded processes, so that is 100 % for each process seen, and at most the
// processors online), and all of them together still the tree's CPU time, within a clock tick
// per member (what this process reaped, from RUSAGE_CHILDREN).
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "recorder/name_ranking.h"
#include "recorder/recording_points.h"
#include "run/run_recorder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"

namespace {

struct Case {
  const char* what;
  const char* command;
  int members;  // the processes that take part, each read in whole ticks at worst
};

const Case cases[] = {
    {"one busy process", "dd if=/dev/zero of=/dev/null bs=64k count=40000 2>/dev/null", 1},
    {"four busy processes",
     "for i in 1 2 3 4; do timeout 0.6 sha256sum /dev/zero & done; wait", 9},
    {"sleep then a burst", "sleep 0.3; timeout 0.4 sha256sum /dev/zero", 4},
    {"over within a millisecond", "true", 1},
    {"a timeout-wrapped busy process", "timeout 0.7 sha256sum /dev/zero", 3},
};

class CpuAtTheEdges : public testing::TestWithParam<const char*> {};

TEST_P(CpuAtTheEdges, NoSampleBeyondTheBoundAndTheSecondsAddUp) {
  const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  const long online = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
  for (const Case& c : cases) {
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(std::string(c.what) + " at " + GetParam());
      Recording recording;
      int most_processes = 0;
      RecordingHooks hooks;
      hooks.after_sample = [&](const Recording& r, const std::string&) {
        most_processes = std::max(most_processes, r.processes.back());
        return true;
      };
      hooks.finished = [&](const Recording& r) { recording = r; };
      const double before = reaped_children_cpu_seconds();
      const RunResult result =
          run_recorder({"--until-exit", "--quiet", "--interval", GetParam(), "--cmd", c.command},
                       hooks);
      const double used = reaped_children_cpu_seconds() - before;
      ASSERT_EQ(result.exit_code, 0);
      ASSERT_GT(recording.point_count, 0);
      const double bound = 100.0 * static_cast<double>(std::min<long>(online, most_processes));
      for (int i = 0; i < recording.point_count; ++i)
        EXPECT_LE(recording.cpu[i], bound + 0.01) << "sample " << i + 1 << "\n" << result.text;
      EXPECT_NEAR(recording_cpu_seconds(recording), used, c.members * tick + 0.005)
          << result.text;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Intervals, CpuAtTheEdges, testing::Values("0.01", "0.1", "0.5", "1"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return "at_" + name;
                         });

// A file that takes the compiler a fraction of a second at -O2.
std::string busy_source(int n) {
  std::string text = "int printf(const char*, ...);\n";
  for (int k = 0; k < 150; ++k)
    text += "int f" + std::to_string(n) + "_" + std::to_string(k) +
            "(int x){int s=0;for(int i=0;i<x;i++){s+=i*" + std::to_string(k) +
            "^(s>>3);if(s%7==3)s+=printf(\"%d\",s);}return s;}\n";
  return text;
}

// A build driver waits while its compilers work: what they used after their last readings, or
// without ever being read, goes to them or to the row of a driver's unseen children, never to
// the driver's own name.
TEST(CpuByName, ABuildDriverGetsOnlyWhatItUsed) {
  if (access("/usr/bin/cc", X_OK) != 0) GTEST_SKIP() << "no compiler at /usr/bin/cc";
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  std::string makefile = "all:";
  for (int i = 1; i <= 4; ++i) {
    // Appended piece by piece: g++ 12 at -O3 takes "f" + ... for an overlapping copy.
    std::string name = "f";
    name += std::to_string(i);
    write_whole_file(dir.file(name + ".c"), busy_source(i));
    makefile += " ";
    makefile += name;
    makefile += ".o";
  }
  write_whole_file(dir.file("Makefile"), makefile + "\n%.o: %.c\n\tcc -O2 -c $<\n");
  struct Case {
    const char* driver;
    std::string command;
  } cases[] = {
      {"xargs", "cd " + dir.path + " && ls f*.c | xargs -P 2 -n 1 cc -O2 -c"},
      {"make", "cd " + dir.path + " && rm -f *.o && make -s -j2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Recording recording;
    RecordingHooks hooks;
    hooks.finished = [&](const Recording& r) { recording = r; };
    const RunResult result = run_recorder(
        {"--until-exit", "--quiet", "--by-process", "--interval", "0.5", "--cmd", c.command},
        hooks);
    ASSERT_EQ(result.exit_code, 0);
    const double total = names_cpu_seconds(recording);
    ASSERT_GT(total, 0.5);
    std::string table;
    for (const std::string& line : result.lines) table += line + "\n";
    double named = 0;
    for (const NameUsage& name : recording.names) {
      named += counted_cpu_seconds(name);
      if (name.name == c.driver) {
        EXPECT_LT(counted_cpu_seconds(name), 0.02 * total) << table;
      }
    }
    EXPECT_NEAR(named, recording_cpu_seconds(recording), 0.01 * total + 0.01) << table;
  }
}

// A shell that starts many children, each over in far less than a clock tick: what it reaped
// of them shows in whole ticks, their readings in nanoseconds. A child read before it ended is
// counted once, not once by its reading and once more when the ticks its time went into show.
TEST(CpuByName, ManyShortChildrenAreCountedOnce) {
  const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  struct Case {
    const char* what;
    const char* command;
    const char* interval;
  } cases[] = {
      {"300 true", "i=0; while [ $i -lt 300 ]; do /bin/true; i=$((i+1)); done", "0.05"},
      {"100 short sleeps read while they sleep",
       "i=0; while [ $i -lt 100 ]; do sleep 0.02; i=$((i+1)); done", "0.01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recording recording;
    RecordingHooks hooks;
    hooks.finished = [&](const Recording& r) { recording = r; };
    const double before = reaped_children_cpu_seconds();
    const RunResult result = run_recorder(
        {"--until-exit", "--quiet", "--by-process", "--interval", c.interval, "--cmd", c.command},
        hooks);
    const double used = reaped_children_cpu_seconds() - before;
    ASSERT_EQ(result.exit_code, 0);
    std::string table;
    for (const std::string& line : result.lines) table += line + "\n";
    // At most what the shell's two reaped figures can hide below their ticks.
    EXPECT_NEAR(recording_cpu_seconds(recording), used, 2 * tick + 0.005) << table;
    EXPECT_NEAR(names_cpu_seconds(recording), recording_cpu_seconds(recording), 0.005) << table;
  }
}

// A shell that works by itself, starts one short child and ends between two samples: its own
// time since its last reading is taken from its zombie to the nanosecond, not from whole ticks
// that would leave the rest of it to its children's rows.
TEST(CpuByName, AShellThatEndsBetweenSamplesKeepsItsOwnTime) {
  clockid_t clock{};
  timespec now{};
  if (clock_getcpuclockid(getppid(), &clock) != 0 || clock_gettime(clock, &now) != 0)
    GTEST_SKIP() << "this kernel refuses other processes' CPU clocks: only whole ticks to read";
  for (int run = 0; run < 5; ++run) {
    Recording recording;
    RecordingHooks hooks;
    hooks.finished = [&](const Recording& r) { recording = r; };
    const RunResult result =
        run_recorder({"--until-exit", "--quiet", "--by-process", "--interval", "0.05", "--cmd",
                      "i=0; while [ $i -lt 30000 ]; do i=$((i+1)); done; /bin/true"},
                     hooks);
    ASSERT_EQ(result.exit_code, 0);
    std::string table;
    for (const std::string& line : result.lines) table += line + "\n";
    double children = 0;
    for (const NameUsage& name : recording.names)
      if (name.name != "sh") children += counted_cpu_seconds(name);
    // What one `true` can use.
    EXPECT_LT(children, 0.005) << table;
  }
}

}  // namespace
