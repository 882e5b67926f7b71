// A started command is measured as its whole process tree through Debian's /bin/sh (dash, which
// forks the command and waits instead of replacing itself), and nothing of the tree outlives
// the run.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "recorder/command_tree.h"
#include "recorder/tree_sample.h"
#include "run/recorder.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"
#include "tests/support/wait_until.h"

namespace {

struct TreeRun {
  RunResult result;
  Recording recording;
  double tree_cpu_seconds = 0;  // what the tree really used, from the reaped children's rusage
};

// A recording of `command`, keeping the figures as the run took them.
TreeRun record_command(const std::string& command, double interval, int samples,
                       std::function<bool(const Recording&)> each = {}) {
  TreeRun run;
  const double before = reaped_children_cpu_seconds();
  RecordingHooks hooks;
  hooks.after_sample = [&](const Recording& recording, const std::string&) {
    return each ? each(recording) : true;
  };
  hooks.finished = [&](const Recording& recording) { run.recording = recording; };
  run.result = run_recorder({"--cmd", command, "--interval", std::to_string(interval),
                             "--samples", std::to_string(samples)},
                            hooks);
  run.tree_cpu_seconds = reaped_children_cpu_seconds() - before;
  return run;
}

// The CPU seconds the figures stand for: each sample's percentage over the time since the one
// before it.
double recorded_cpu_seconds(const Recording& recording) {
  double seconds = 0;
  for (int j = 1; j < recording.taken; ++j)
    seconds += recording.cpu[j] / 100.0 * (recording.elapsed_s[j] - recording.elapsed_s[j - 1]);
  return seconds;
}

// The figures add up to what the tree used, whatever share of the processors the machine gave it:
// only the moments before the first sample and after the last one are missing from them.
void expect_figures_add_up(const TreeRun& run, int processes) {
  const double recorded = recorded_cpu_seconds(run.recording);
  EXPECT_GT(run.tree_cpu_seconds, 0.2) << run.result.text;
  EXPECT_LE(recorded, run.tree_cpu_seconds + 0.02) << run.result.text;
  EXPECT_GE(recorded, 0.85 * run.tree_cpu_seconds - 0.05 * processes) << run.result.text;
  // Never more than the busy processes could use, give or take a clock tick for each member
  // (each one's time is counted in whole ticks).
  const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  for (int j = 1; j < run.recording.taken; ++j) {
    const double passed = run.recording.elapsed_s[j] - run.recording.elapsed_s[j - 1];
    const int members = run.recording.processes[j] + run.recording.processes[j - 1];
    EXPECT_LE(run.recording.cpu[j], processes * 100.0 + members * 100.0 * tick / passed + 0.1)
        << run.result.text;
  }
}

// The mean CPU figure of the samples after the first `skip`.
double mean_cpu(const Recording& recording, int skip) {
  double sum = 0;
  int n = 0;
  for (int j = skip; j < recording.taken; ++j, ++n) sum += recording.cpu[j];
  return n > 0 ? sum / n : 0;
}

bool gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

pid_t pid_in_file(const std::string& path) {
  pid_t pid = 0;
  wait_until([&] { return (pid = std::atoi(read_whole_file(path).c_str())) > 0; }, 30);
  return pid;
}

TEST(CommandTree, ABusyCommandUnderDashReadsItsOwnFigures) {
  TreeRun run = record_command("sha256sum /dev/zero", 0.25, 6);
  ASSERT_EQ(run.result.exit_code, 0) << run.result.text;
  ASSERT_EQ(run.recording.taken, 6);
  expect_figures_add_up(run, 1);
  // The shell and the command itself.
  EXPECT_EQ(run.recording.processes[5], 2);
  EXPECT_EQ(report_pid(run.result.text), run.recording.pid);
}

TEST(CommandTree, TwoBusyProcessesAddUp) {
  TreeRun run = record_command("sha256sum /dev/zero & sha256sum /dev/zero; wait", 0.25, 6);
  ASSERT_EQ(run.recording.taken, 6);
  EXPECT_EQ(run.recording.processes[5], 3);
  expect_figures_add_up(run, 2);
}

// Each child lives a fraction of an interval: only the reaped time (cutime) shows its work.
TEST(CommandTree, WorkOfShortLivedChildrenIsCounted) {
  const char* loop =
      "while :; do dd if=/dev/zero of=/dev/null bs=64k count=2000 2>/dev/null; done";
  TreeRun run = record_command(loop, 0.3, 6);
  ASSERT_EQ(run.recording.taken, 6);
  expect_figures_add_up(run, 1);
}

// dd holds a 96 MB buffer; the tree's figure is what the members' VmRSS lines say.
TEST(CommandTree, ResidentMemoryIsTheMembersVmRss) {
  std::vector<std::pair<long, long>> pairs;  // (recorded, VmRSS sum) right after each sample
  TreeRun run = record_command(
      "dd if=/dev/zero of=/dev/null bs=96M count=1000000 2>/dev/null", 0.2, 8,
      [&](const Recording& recording) {
        pid_t pids[64];
        int n = list_command_tree(pids, 64);
        long sum = 0;
        for (int i = 0; i < n; ++i) sum += std::max(0L, status_rss_kb(pids[i]));
        pairs.emplace_back(recording.rss_kb[recording.taken - 1], sum);
        return true;
      });
  ASSERT_EQ(run.recording.taken, 8);
  const auto [recorded, vmrss] = pairs.back();
  EXPECT_GT(recorded, 96 * 1024);
  EXPECT_NEAR(static_cast<double>(recorded), static_cast<double>(vmrss), 0.02 * vmrss);
}

TEST(CommandTree, APipelineIsMeasuredAndEnded) {
  TempDir dir;
  const std::string pids = dir.file("pids");
  TreeRun run = record_command(
      "sha256sum /dev/zero | cat > /dev/null & echo $! > " + pids + "; wait", 0.25, 5);
  ASSERT_EQ(run.recording.taken, 5);
  EXPECT_GE(run.recording.processes[4], 3);  // the shell and both sides of the pipe
  expect_figures_add_up(run, 2);
  EXPECT_TRUE(wait_until([&] { return gone(pid_in_file(pids)); }, 5));
}

// The daemon leaves the shell's tree (setsid, its parent gone) and comes back to the recorder as
// an orphan: still measured, and still ended.
TEST(CommandTree, ADoubleForkedDaemonIsEndedWithTheRun) {
  TempDir dir;
  const std::string pidfile = dir.file("daemon.pid");
  TreeRun run = record_command(
      "(setsid sh -c 'echo $$ > " + pidfile + "; exec sleep 300' &); sleep 100", 0.1, 5);
  ASSERT_EQ(run.result.exit_code, 0);
  const pid_t daemon = pid_in_file(pidfile);
  ASSERT_GT(daemon, 0);
  EXPECT_TRUE(gone(daemon));
}

TEST(CommandTree, ACommandThatIgnoresTermIsKilledAfterTheGrace) {
  TempDir dir;
  const std::string pidfile = dir.file("child.pid");
  const auto start = std::chrono::steady_clock::now();
  TreeRun run = record_command("trap '' TERM; sleep 100 & echo $! > " + pidfile + "; wait", 0.1, 3);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(run.recording.taken, 3);
  EXPECT_GE(took, 2.0);  // the grace period went by before SIGKILL
  EXPECT_TRUE(gone(pid_in_file(pidfile)));
  EXPECT_TRUE(reaped_or_ended_now(run.recording.pid));
}

TEST(CommandTree, TheCommandsEndIsRecorded) {
  struct Case {
    const char* command;
    CommandEnd::Kind kind;
    int code;
  } cases[] = {
      {"exit 3", CommandEnd::Exited, 3},
      {"kill -KILL $$", CommandEnd::Signalled, SIGKILL},
      {"sleep 100", CommandEnd::StillRunning, 0},
  };
  for (const Case& c : cases) {
    TreeRun run = record_command(c.command, 0.2, 3);
    EXPECT_EQ(run.recording.end.kind, c.kind) << c.command;
    EXPECT_EQ(run.recording.end.code, c.code) << c.command;
  }
}

// Read too early, the first sample would see the forked copy of this program in the middle of
// its exec, with a few pages or none; a loaded dash holds its libc and more.
TEST(CommandTree, TheFirstSampleIsTheLoadedShell) {
  for (const char* command : {"sleep 100", "while :; do :; done"}) {
    TreeRun run = record_command(command, 0.05, 1);
    ASSERT_EQ(run.recording.taken, 1) << command;
    EXPECT_GE(run.recording.rss_kb[0], 400) << command;
  }
}

TEST(CommandTree, ThePidOptionSamplesOnlyTheProcessItNames) {
  ChildProcess parent;
  TempDir dir;
  const std::string pidfile = dir.file("busy.pid");
  ASSERT_TRUE(parent.start({"/bin/sh", "-c", "sha256sum /dev/zero & echo $! > " + pidfile + "; wait"}));
  const pid_t busy = pid_in_file(pidfile);
  ASSERT_GT(busy, 0);
  RecordingHooks hooks;
  Recording last;
  hooks.finished = [&](const Recording& recording) { last = recording; };
  RunResult result = run_recorder(
      {"--pid", std::to_string(parent.pid), "--interval", "0.2", "--samples", "4"}, hooks);
  signal_process(busy, SIGKILL);
  parent.kill_and_reap();
  ASSERT_EQ(last.taken, 4) << result.text;
  EXPECT_LT(mean_cpu(last, 1), 5.0) << result.text;  // the waiting shell, not its busy child
  EXPECT_EQ(last.processes[3], 1);
}

// Both ways of finding the tree find the same processes.
TEST(CommandTree, TheProcScanFindsWhatTheChildrenFilesFind) {
  TempDir dir;
  std::set<pid_t> by_files, by_scan;
  TreeRun run = record_command("sleep 100 & (sleep 100 & sleep 100) & sleep 100", 0.2, 3,
                               [&](const Recording& recording) {
                                 if (recording.taken < 3) return true;
                                 pid_t pids[64];
                                 int n = list_command_tree(pids, 64, true);
                                 by_files.insert(pids, pids + n);
                                 n = list_command_tree(pids, 64, false);
                                 by_scan.insert(pids, pids + n);
                                 return true;
                               });
  EXPECT_GE(by_files.size(), 5u);
  EXPECT_EQ(by_files, by_scan);
}

// The tree's time from sample to sample, member by member, as children appear, work, and leave
// the tree every way they can: reaped by a member (read before or after the reap), by this
// program, or by the kernel for a parent that ignores SIGCHLD. Pid 100 is this program, 1 the
// shell; times in nanoseconds.
TEST(TreeCpuLedger, CountsTimeThatLeavesTheTreeOnce) {
  auto m = [](pid_t pid, pid_t parent, uint64_t own, uint64_t reaped) {
    return MemberTimes{pid, parent, own, reaped};
  };
  struct Step {
    const char* what;
    std::vector<MemberTimes> members;
    std::vector<std::pair<pid_t, uint64_t>> reaped_here;
    double gained;
  } steps[] = {
      {"the shell alone", {m(1, 100, 1, 0)}, {}, 0},
      {"a child appears with time of its own", {m(1, 100, 1, 0), m(2, 1, 30, 0)}, {}, 30},
      {"the child works on", {m(1, 100, 1, 0), m(2, 1, 40, 0)}, {}, 10},
      {"the read race: the shell read before it reaped the child, the child after it",
       {m(1, 100, 1, 0)}, {}, 0},
      {"the reaped time shows in the shell, less what was counted", {m(1, 100, 1, 45)}, {}, 5},
      {"another child", {m(1, 100, 1, 45), m(3, 1, 10, 0)}, {}, 10},
      {"reaped by the shell before the shell's read", {m(1, 100, 1, 60)}, {}, 5},
      {"an orphan of the tree", {m(1, 100, 1, 60), m(4, 100, 50, 0)}, {}, 50},
      {"the orphan reaped by this program", {m(1, 100, 1, 60)}, {{4, 60}}, 10},
      {"a child of a parent that ignores SIGCHLD", {m(1, 100, 1, 60), m(5, 1, 20, 0)}, {}, 20},
      {"reaped by the kernel: its last reading stands", {m(1, 100, 1, 60)}, {}, 0},
      {"the next child is counted in full", {m(1, 100, 1, 60), m(6, 1, 30, 0)}, {}, 30},
      {"and its work after that", {m(1, 100, 2, 60), m(6, 1, 35, 0)}, {}, 6},
      {"a grandchild", {m(1, 100, 2, 60), m(6, 1, 35, 0), m(7, 6, 10, 0)}, {}, 10},
      {"the grandchild reaped by its parent, that one by the shell, between two samples",
       {m(1, 100, 2, 105)}, {}, 0},
      {"everything ends", {}, {}, 0},
  };
  TreeCpuLedger ledger;
  std::vector<double> gains;
  std::vector<GoneGain> gone;
  for (const Step& s : steps) {
    EXPECT_DOUBLE_EQ(ledger.advance(s.members, s.reaped_here, gains, gone), s.gained) << s.what;
    double shares = 0;
    for (double g : gains) shares += g;
    for (const GoneGain& g : gone) shares += g.ns;
    EXPECT_DOUBLE_EQ(shares, s.gained) << s.what;
  }
}

// A stop signal in the middle of a recording, on the real program: the report of what was taken,
// 128 + the signal, and nothing of the tree left; a pipe the program was given is not held open.
TEST(CommandTreeProgram, StopSignalsLeaveNothingRunning) {
  for (int signal_number : {SIGINT, SIGTERM}) {
    TempDir dir;
    const std::string pidfile = dir.file("busy.pid");
    ChildProcess program;
    ASSERT_TRUE(program.start({SPARKREC_BINARY, "--cmd",
                               "sha256sum /dev/zero & echo $! > " + pidfile +
                                   "; (setsid sleep 300 &); wait",
                               "--interval", "0.1", "--samples", "600"}));
    const pid_t busy = pid_in_file(pidfile);
    ASSERT_GT(busy, 0);
    signal_process(program.pid, signal_number);
    ASSERT_TRUE(program.wait_exit(30)) << "the program did not end";
    EXPECT_EQ(program.exit_status, 128 + signal_number);
    EXPECT_NE(program.out.find("cpu%: "), std::string::npos) << program.out;
    EXPECT_TRUE(gone(busy));
  }
}

}  // namespace
