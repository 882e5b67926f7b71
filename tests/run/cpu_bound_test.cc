// The CPU figures at the edges of a recording, at intervals from near the kernel's tick to a
// second: no sample beyond what the command's processes could use (each of these commands is
// made of single-threaded processes, so that is 100 % for each process seen, and at most the
// processors online), and all of them together still the tree's CPU time, within a clock tick
// per member (what this process reaped, from RUSAGE_CHILDREN).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "recorder/recording_points.h"
#include "run/recorder.h"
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
      ASSERT_GT(recording.taken, 0);
      const double bound = 100.0 * static_cast<double>(std::min<long>(online, most_processes));
      for (int i = 0; i < recording.taken; ++i)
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

}  // namespace
