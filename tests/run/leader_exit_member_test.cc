// A command whose member's main thread has ended (pthread_exit) while another thread works on and
// holds its memory: the member's leader reads as a zombie, but the process lives, and is recorded
// as one: its memory, its CPU time under its own name, and no more CPU than its one live thread
// could use.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "recorder/name_ranking.h"
#include "recorder/recording_points.h"
#include "run/run_recorder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"

namespace {

TEST(LeaderExitMember, IsRecordedAsALiveProcess) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string ready = dir.file("ready");
  const std::string ended = dir.file("ended");
  // A child of the shell, not the shell itself: "true" follows it.
  const std::string command = std::string("'") + LEADER_EXIT_HELPER + "' '" + ready + "' 1.2 '" +
                              ended + "'; true";
  // Per sample, whether the helper had its memory with its leader gone when the hook ran right
  // after it, and whether it had begun to end by then.
  std::vector<bool> ready_after, ended_after;
  RecordingHooks hooks;
  hooks.after_sample = [&](const Recording& r, const std::string&) {
    ready_after.resize(static_cast<size_t>(r.point_count), false);
    ended_after.resize(static_cast<size_t>(r.point_count), false);
    ready_after.back() = read_whole_file(ready) == "ready";
    ended_after.back() = access(ended.c_str(), F_OK) == 0;
    return true;
  };
  Recording recording;
  hooks.finished = [&](const Recording& r) { recording = r; };
  const double before = reaped_children_cpu_seconds();
  const RunResult result =
      run_recorder({"--until-exit", "--quiet", "--by-process", "--interval", "0.2", "--cmd",
                    command},
                   hooks);
  const double used = reaped_children_cpu_seconds() - before;
  ASSERT_EQ(result.exit_code, 0) << result.text;
  ASSERT_EQ(static_cast<size_t>(recording.point_count), ready_after.size()) << result.text;
  const double helper_cpu_s = std::atof(read_whole_file(ended).c_str());
  ASSERT_GT(helper_cpu_s, 0.1) << "the helper never reported its end";

  const long online = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
  int held = 0;
  int steady = 0;
  for (size_t i = 0; i < ready_after.size(); ++i) {
    SCOPED_TRACE("sample " + std::to_string(i + 1) + "\n" + result.text);
    EXPECT_LE(recording.cpu[i], recording.cpu_bound[i] + 0.01);
    // Ready before the sample began, not ending when it was read: the whole of it saw the
    // process hold its 64 MB with its leader gone.
    if (i < 1 || !ready_after[i - 1] || ended_after[i]) continue;
    ++held;
    EXPECT_GE(recording.rss_kb[i], 64L * 1024);
    EXPECT_EQ(recording.processes[i], 2);  // the shell and the helper
    // Once the shell's fork is a whole sample back, only the helper's one live thread can run.
    if (i >= 2 && ready_after[i - 2]) {
      ++steady;
      EXPECT_NEAR(recording.cpu_bound[i], 100.0 * static_cast<double>(std::min(online, 1L)),
                  0.001);
    }
  }
  ASSERT_GE(held, 2) << result.text;
  EXPECT_GE(steady, 1) << result.text;

  // Its time under its own name, also what it used after its last reading: within a clock tick
  // of the shell's reaping it, and the kernel's tearing down of its memory after its report.
  const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  double helper_named = -1;
  for (const NameUsage& name : recording.names)
    if (name.name == "leader_exit_hel") helper_named = counted_cpu_seconds(name);
  EXPECT_NEAR(helper_named, helper_cpu_s, 2 * tick + 0.01) << result.text;
  EXPECT_NEAR(recording_cpu_seconds(recording), used, 2 * tick + 0.005) << result.text;
}

}  // namespace
