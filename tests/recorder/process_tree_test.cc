// A started command is measured as its whole process tree through Debian's /bin/sh (dash, which
// forks the command and waits instead of replacing itself), and nothing of the tree outlives
// the run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "recorder/command_tree.h"
#include "recorder/process_sample.h"
#include "recorder/shell_command.h"
#include "recorder/tree_sample.h"
#include "run/run_recorder.h"
#include "tests/support/child_process.h"
#include "tests/support/in_child.h"
#include "tests/support/pid_reuse.h"
#include "tests/support/read_process_sample.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"
#include "tests/support/text_lines.h"
#include "tests/support/wait_until.h"

namespace {

struct TreeRun {
  RunResult result;
  Recording recording;
  double tree_cpu_seconds = 0;  // what the tree really used, from the reaped children's rusage
};

// The CPU seconds the figures stand for: each sample's percentage over the time since the one
// before it.
double recorded_cpu_seconds(const Recording& recording) {
  double seconds = 0;
  for (int j = 1; j < recording.point_count; ++j)
    seconds += recording.cpu[j] / 100.0 * (recording.elapsed_s[j] - recording.elapsed_s[j - 1]);
  return seconds;
}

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

// A recording of a busy `command`: `samples` samples or more, on until the figures show 0.3 s of
// processor time, so that on a loaded machine, which gives the command a smaller share, the
// recording runs longer rather than holding too little work to check (at most a minute).
TreeRun record_busy_command(const std::string& command, double interval, int samples) {
  return record_command(command, interval, samples + static_cast<int>(60 / interval),
                        [samples](const Recording& recording) {
                          return recording.point_count < samples ||
                                 recorded_cpu_seconds(recording) < 0.3;
                        });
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
  for (int j = 1; j < run.recording.point_count; ++j) {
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
  for (int j = skip; j < recording.point_count; ++j, ++n) sum += recording.cpu[j];
  return n > 0 ? sum / n : 0;
}

bool gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

pid_t pid_in_file(const std::string& path) {
  pid_t pid = 0;
  wait_until([&] { return (pid = std::atoi(read_whole_file(path).c_str())) > 0; }, 30);
  return pid;
}

TEST(CommandTree, ABusyCommandUnderDashReadsItsOwnFigures) {
  TreeRun run = record_busy_command("sha256sum /dev/zero", 0.25, 6);
  ASSERT_EQ(run.result.exit_code, 0) << run.result.text;
  ASSERT_GE(run.recording.point_count, 6);
  expect_figures_add_up(run, 1);
  // The shell and the command itself.
  EXPECT_EQ(run.recording.processes[run.recording.point_count - 1], 2);
  EXPECT_EQ(report_pid(run.result.text), run.recording.pid);
}

TEST(CommandTree, TwoBusyProcessesAddUp) {
  TreeRun run = record_busy_command("sha256sum /dev/zero & sha256sum /dev/zero; wait", 0.25, 6);
  ASSERT_GE(run.recording.point_count, 6);
  EXPECT_EQ(run.recording.processes[run.recording.point_count - 1], 3);
  expect_figures_add_up(run, 2);
}

// Each child lives a fraction of an interval: only the reaped time (cutime) shows its work.
TEST(CommandTree, WorkOfShortLivedChildrenIsCounted) {
  const char* loop =
      "while :; do dd if=/dev/zero of=/dev/null bs=64k count=2000 2>/dev/null; done";
  TreeRun run = record_busy_command(loop, 0.3, 6);
  ASSERT_GE(run.recording.point_count, 6);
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
        pairs.emplace_back(recording.rss_kb[recording.point_count - 1], sum);
        return true;
      });
  ASSERT_EQ(run.recording.point_count, 8);
  const auto [recorded, vmrss] = pairs.back();
  EXPECT_GT(recorded, 96 * 1024);
  EXPECT_NEAR(static_cast<double>(recorded), static_cast<double>(vmrss), 0.02 * vmrss);
}

TEST(CommandTree, APipelineIsMeasuredAndEnded) {
  TempDir dir;
  const std::string pids = dir.file("pids");
  TreeRun run = record_busy_command(
      "sha256sum /dev/zero | cat > /dev/null & echo $! > " + pids + "; wait", 0.25, 5);
  ASSERT_GE(run.recording.point_count, 5);
  // the shell and both sides of the pipe
  EXPECT_GE(run.recording.processes[run.recording.point_count - 1], 3);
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

// A member whose main thread has ended (pthread_exit) while another thread works on reads as a
// zombie, yet runs: the run's end ends it too.
TEST(CommandTree, AProcessWhoseLeaderEndedIsEndedWithTheRun) {
  TempDir dir;
  const std::string ready = dir.file("ready");
  const std::string pidfile = dir.file("helper.pid");
  // Stopped as soon as the helper's leader is gone and its thread works on.
  TreeRun run = record_command(std::string(LEADER_EXIT_HELPER) + " " + ready + " & echo $! > " +
                                   pidfile + "; wait",
                               0.05, 1200, [&](const Recording&) {
                                 return read_whole_file(ready) != "ready";
                               });
  const pid_t helper = pid_in_file(pidfile);
  ASSERT_GT(helper, 0);
  EXPECT_EQ(read_whole_file(ready), "ready") << run.result.text;
  const bool ended = wait_until([&] { return gone(helper); }, 10);
  if (!ended) kill_and_reap_process(helper);
  EXPECT_TRUE(ended) << "the helper outlived the run";
}

TEST(CommandTree, ACommandThatIgnoresTermIsKilledAfterTheGrace) {
  TempDir dir;
  const std::string pidfile = dir.file("child.pid");
  const auto start = std::chrono::steady_clock::now();
  TreeRun run = record_command("trap '' TERM; sleep 100 & echo $! > " + pidfile + "; wait", 0.1, 3);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(run.recording.point_count, 3);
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
    ASSERT_EQ(run.recording.point_count, 1) << command;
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
  ASSERT_EQ(last.point_count, 4) << result.text;
  EXPECT_LT(mean_cpu(last, 1), 5.0) << result.text;  // the waiting shell, not its busy child
  EXPECT_EQ(last.processes[3], 1);
}

// Both ways of finding the tree find the same processes.
TEST(CommandTree, TheProcScanFindsWhatTheChildrenFilesFind) {
  TempDir dir;
  std::set<pid_t> by_files, by_scan;
  TreeRun run = record_command("sleep 100 & (sleep 100 & sleep 100) & sleep 100", 0.2, 3,
                               [&](const Recording& recording) {
                                 if (recording.point_count < 3) return true;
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

// What a child uses before it leaves the tree is counted once, however it leaves: reaped by its
// parent (the shell), by this program (an orphan), or by the kernel for a parent that ignores
// SIGCHLD, whose children's time reaches no one's cutime. Those children report their own CPU
// time, for nothing else knows it afterwards; they idle for an interval before they end, so that
// a sample has seen all of their work.
TEST(CommandTree, TimeThatLeavesTheTreeIsCountedOnce) {
  TempDir dir;
  const std::string reports = dir.file("reports");
  write_whole_file(dir.file("ignoring_parent.py"), R"(
import os, signal, sys, time
signal.signal(signal.SIGCHLD, signal.SIG_IGN)
for i in range(3):
    pid = os.fork()
    if pid == 0:
        start = time.process_time()
        while time.process_time() - start < 0.4:
            pass
        time.sleep(0.3)
        with open(sys.argv[1], 'a') as f:
            f.write('%f\n' % time.process_time())
        os._exit(0)
    while os.path.exists('/proc/%d' % pid):
        time.sleep(0.01)
)");
  const std::string dd = "dd if=/dev/zero of=/dev/null bs=64k count=300000 2>/dev/null";
  struct Case {
    const char* how;
    std::string command;
    int busy;
  } cases[] = {
      {"reaped by the shell", "for i in 1 2 3; do " + dd + "; done", 1},
      {"reaped by this program", "for i in 1 2 3; do (" + dd + " &); sleep 0.6; done", 1},
      {"reaped by the kernel", "python3 " + dir.file("ignoring_parent.py") + " " + reports, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    write_whole_file(reports, "");
    TreeRun run = record_command(c.command, 0.1, 100);
    ASSERT_EQ(run.result.exit_code, 0) << run.result.text;
    for (const std::string& line : lines_of(read_whole_file(reports)))
      run.tree_cpu_seconds += std::atof(line.c_str());
    expect_figures_add_up(run, c.busy);
  }
}

// Starts busy processes under chosen pids from a child of the test that is older than the tree,
// so that they are no part of it (a child of the test's own would be: see command_tree.h).
struct PidTaker {
  pid_t helper = -1;
  int requests = -1;
  int replies = -1;

  PidTaker() {
    int to[2], from[2];
    if (pipe(to) != 0 || pipe(from) != 0) return;
    helper = fork();
    if (helper == 0) {
      close(to[1]);
      close(from[0]);
      std::vector<pid_t> started;
      pid_t wanted = 0;
      while (read(to[0], &wanted, sizeof wanted) == sizeof wanted) {
        pid_t pid = start_process_as(wanted, {"/usr/bin/sha256sum", "/dev/zero"});
        const int reply = pid > 0 ? pid : -errno;
        if (pid > 0) started.push_back(pid);
        if (write(from[1], &reply, sizeof reply) != sizeof reply) break;
      }
      for (pid_t pid : started) kill(pid, SIGKILL);
      _exit(0);
    }
    close(to[0]);
    close(from[1]);
    requests = to[1];
    replies = from[0];
  }
  ~PidTaker() {
    if (requests >= 0) close(requests);  // the helper kills what it started and ends
    if (replies >= 0) close(replies);
    if (helper > 0 && !wait_until([&] { return waitpid(helper, nullptr, WNOHANG) == helper; }))
      kill_and_reap_process(helper);
  }
  // The new process's pid, or -1 with errno.
  pid_t take(pid_t wanted) {
    int reply = -EINVAL;
    if (write(requests, &wanted, sizeof wanted) != sizeof wanted ||
        read(replies, &reply, sizeof reply) != sizeof reply)
      reply = -EPIPE;
    if (reply < 0) errno = -reply;
    return reply > 0 ? reply : -1;
  }
};

// A member's pid taken over by a busy process outside the tree once the member has gone: the
// tree's figures never take the newcomer's time, whether the member was reaped by the shell or,
// orphaned, by this program.
TEST(CommandTree, APidTakenOverIsNeverCounted) {
  struct Case {
    const char* how;
    const char* command;  // writes the member's pid to $1
    int members;          // with it
  } cases[] = {
      {"a child of the shell", "sleep 100 & echo $! > \"$1\"; wait; sleep 100", 2},
      {"an orphan", "(sleep 100 & echo $! > \"$1\"); sleep 100", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    PidTaker taker;
    ASSERT_GT(taker.helper, 0);
    TempDir dir;
    const std::string pidfile = dir.file("member.pid");
    begin_command_tree();
    ShellCommand shell;
    ASSERT_TRUE(start_shell_command(std::string("set -- ") + pidfile + "; " + c.command, shell));
    const pid_t member = pid_in_file(pidfile);
    ASSERT_GT(member, 0);
    TreeSampleReader reader;
    TreeReading reading;
    ASSERT_TRUE(wait_until([&] {
      return reader.read(shell, reading) && reading.processes == c.members;
    })) << reading.processes;
    ASSERT_EQ(kill(member, SIGKILL), 0);
    // Reaped by the shell, or by the reader's next read; then the pid is free.
    pid_t successor = -1;
    wait_until([&] {
      reader.read(shell, reading);
      successor = taker.take(member);
      return successor > 0 || errno != EEXIST;
    });
    if (successor < 0) {
      const int error = errno;
      stop_command_tree(0);
      close_shell_command(shell);
      GTEST_SKIP() << "cannot start a process as pid " << member << ": " << strerror(error);
    }
    ASSERT_EQ(successor, member);
    // Samples while the newcomer uses a fifth of a second, ten times what may be counted.
    double counted_ns = 0;
    ProcessSample newcomer;
    EXPECT_TRUE(wait_until([&] {
      usleep(20000);
      if (!reader.read(shell, reading)) return true;
      counted_ns += reading.cpu_ns;
      EXPECT_EQ(reading.processes, 2);  // the shell and its second sleep
      return read_process_sample(successor, newcomer) && newcomer.cpu_ns > 200000000u;
    })) << "the newcomer did not run";
    EXPECT_LT(counted_ns, 0.02e9) << "the newcomer's time was counted";
    reader.close();
    stop_command_tree(0);
    close_shell_command(shell);
  }
}

// A tree larger than the descriptors the program may open: the members that find none left are
// read by path, and every member is still counted.
TEST(CommandTree, MembersBeyondTheDescriptorLimitAreReadByPath) {
  const ChildOutcome outcome = in_child([] {
    const rlimit narrow{160, 160};
    if (setrlimit(RLIMIT_NOFILE, &narrow) != 0) return 10;
    begin_command_tree();
    ShellCommand shell;
    if (!start_shell_command("i=1; while [ $i -lt 200 ]; do sleep 100 & i=$((i+1)); done; "
                             "sha256sum /dev/zero & wait",
                             shell))
      return 11;
    TreeSampleReader reader;
    TreeReading reading;
    const bool all =
        wait_until([&] { return reader.read(shell, reading) && reading.processes == 201; });
    // The busy one is among those read by path: its time still counts.
    double counted = 0;
    const bool busy_counted = all && wait_until([&] {
      usleep(50000);
      reader.read(shell, reading);
      counted += reading.cpu_ns;
      return counted > 0.25e9 || reading.processes != 201;
    });
    reader.close();
    stop_command_tree(0);
    close_shell_command(shell);
    if (!all) return 12;
    return busy_counted && reading.processes == 201 ? 0 : 13;
  });
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
}

// Where the kernel refuses the CPU clock, every member's own time comes from stat: the figures
// still add up to what the tree used.
TEST(CommandTree, WithoutTheCpuClockStatStandsIn) {
  begin_command_tree();
  ShellCommand shell;
  const double before = reaped_children_cpu_seconds();
  ASSERT_TRUE(start_shell_command(
      "dd if=/dev/zero of=/dev/null bs=64k count=400000 2>/dev/null & sha256sum /dev/zero & "
      "sleep 1; kill $!; wait",
      shell));
  TreeSampleReader reader;
  reader.use_cpu_clock = false;
  TreeReading reading;
  double counted_ns = 0;
  while (!shell_command_ended(shell)) {
    if (reader.read(shell, reading)) counted_ns += reading.cpu_ns;
    usleep(50000);
  }
  reader.close();
  stop_command_tree(0);
  close_shell_command(shell);
  const double used = reaped_children_cpu_seconds() - before;
  EXPECT_GT(used, 0.3);
  EXPECT_LE(counted_ns / 1e9, used + 0.02);
  EXPECT_GE(counted_ns / 1e9, used - 0.15);
}

// The figures add up to the tree's use to within a tick for each member that ended (the shell
// learns what a child used in whole ticks): the CPU clock leaves nothing to chance.
TEST(CommandTree, TheCpuIntegralIsWhatTheTreeUsed) {
  TreeRun run = record_command(
      "sleep 0.3; dd if=/dev/zero of=/dev/null bs=64k count=400000 2>/dev/null; sleep 0.3", 0.05,
      400);
  ASSERT_EQ(run.result.exit_code, 0);
  const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  EXPECT_GT(run.tree_cpu_seconds, 0.2);
  EXPECT_NEAR(recorded_cpu_seconds(run.recording), run.tree_cpu_seconds, 4 * tick)
      << run.result.text;
}

// A process that uses half a processor in 3 ms bursts, sampled every 0.05 s: in clock ticks each
// figure would be off by up to 20 points, a tick more or less; read from the CPU clock it is off
// by a few (the kernel brings a running process's time up to date at its scheduler tick). The
// process logs its own CPU time where each burst begins and ends (process_time, on the same
// monotonic clock; more often would keep the kernel's figure fresher than it is for any other
// process), so that each sample is held to what it really used between the two moments the
// recorder read it, whatever share of a processor the machine gave it.
TEST(CpuClock, AHalfBusyProcessReadsSteadilyAtShortIntervals) {
  TempDir dir;
  const std::string log = dir.file("log");
  write_whole_file(dir.file("bursts.py"), R"(
import signal, sys, time
log = []
def dump(*_):
    with open(sys.argv[1] + '.part', 'w') as f:
        f.write(''.join('%.7f %.7f\n' % entry for entry in log))
    import os
    os.rename(sys.argv[1] + '.part', sys.argv[1])
    sys.exit(0)
signal.signal(signal.SIGTERM, dump)
while True:
    start = time.monotonic()
    log.append((start, time.process_time()))
    while time.monotonic() - start < 0.003:
        pass
    log.append((time.monotonic(), time.process_time()))
    time.sleep(0.003)
)");
  const pid_t bursts = start_process({"/usr/bin/python3", dir.file("bursts.py"), log});
  ASSERT_GT(bursts, 0);
  Recording recording;
  std::vector<double> read_at;  // monotonic seconds right after each sample
  RecordingHooks hooks;
  hooks.after_sample = [&](const Recording&, const std::string&) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    read_at.push_back(static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9);
    return true;
  };
  hooks.finished = [&](const Recording& r) { recording = r; };
  run_recorder({"--pid", std::to_string(bursts), "--interval", "0.05", "--samples", "61"}, hooks);
  signal_process(bursts, SIGTERM);
  ASSERT_TRUE(wait_until([&] { return !read_whole_file(log).empty(); }));
  kill_and_reap_process(bursts);
  ASSERT_EQ(recording.point_count, 61);
  std::vector<std::pair<double, double>> used;  // (monotonic, CPU seconds)
  for (const std::string& line : lines_of(read_whole_file(log))) {
    double t = 0, cpu = 0;
    if (std::sscanf(line.c_str(), "%lf %lf", &t, &cpu) == 2) used.emplace_back(t, cpu);
  }
  // How many entries there are depends on how much of a processor the machine gave it; what
  // the figures are held to is that each read falls between two entries at most one burst of
  // CPU time apart (3 ms, and the interpreter's own bit), so that it is known to that.
  double widest = 0;  // the most CPU time between the two entries around a read
  // The process's CPU time at a moment, between the two log entries around it.
  auto used_at = [&](double t) {
    auto after = std::lower_bound(used.begin(), used.end(), std::make_pair(t, 0.0));
    if (after == used.begin() || after == used.end()) return -1.0;
    const auto before = after - 1;
    widest = std::max(widest, after->second - before->second);
    const double share = (t - before->first) / (after->first - before->first);
    return before->second + share * (after->second - before->second);
  };
  double sum = 0, squares = 0, true_sum = 0;
  int n = 0;
  for (int j = 1; j < recording.point_count; ++j) {
    const double from = used_at(read_at[j - 1]), to = used_at(read_at[j]);
    if (from < 0 || to < 0) continue;  // python still starting: nothing logged yet
    const double truth = (to - from) * 100.0 / (read_at[j] - read_at[j - 1]);
    const double error = recording.cpu[j] - truth;
    sum += error;
    squares += error * error;
    true_sum += truth;
    ++n;
  }
  const double mean_error = sum / n;
  const double deviation = std::sqrt(squares / n - mean_error * mean_error);
  std::printf(
      "half-busy process at 0.05 s: %.1f %% used, figures off by %.2f points on average, "
      "standard deviation %.2f points\n",
      true_sum / n, mean_error, deviation);
  ASSERT_GE(n, 50);
  EXPECT_LT(widest, 0.005) << "the log holds too little to judge a sample by";
  // Beside a hog it gets a good deal less than half a processor; the figures are judged all the
  // same, as long as it ran.
  EXPECT_GT(true_sum / n, 5) << "the process hardly ran";
  EXPECT_LT(std::fabs(mean_error), 1.0);
  EXPECT_LT(deviation, 5.0);
}

// What in the tree used the time and the memory: two busy names and one that comes and goes,
// each held to what its processes report they used.
TEST(CommandTree, EachNameGetsWhatItsProcessesUsed) {
  TempDir dir;
  write_whole_file(dir.file("work.py"), R"(
import sys, time
start = time.process_time()
while time.process_time() - start < float(sys.argv[2]):
    pass
time.sleep(0.25)
with open(sys.argv[1], 'a') as f:
    f.write('%f\n' % time.process_time())
)");
  for (const char* name : {"busy-one", "busy-two", "blink"})
    ASSERT_EQ(symlink("/usr/bin/python3", dir.file(name).c_str()), 0);
  auto run_as = [&](const char* name, const char* seconds) {
    return dir.file(name) + " " + dir.file("work.py") + " " + dir.file(std::string(name) + ".cpu") +
           " " + seconds;
  };
  TreeRun run =
      record_command("sleep 0.2; " + run_as("busy-one", "0.8") + " & " + run_as("busy-two", "0.5") +
                         " & for i in 1 2 3; do " + run_as("blink", "0.1") + "; done; wait",
                     0.05, 400);
  ASSERT_EQ(run.result.exit_code, 0);
  const Recording& r = run.recording;
  auto usage = [&](const std::string& name) -> const NameUsage* {
    for (const NameUsage& u : r.names)
      if (u.name == name) return &u;
    return nullptr;
  };
  struct Expected {
    const char* name;
    int processes;
  } expected[] = {{"busy-one", 1}, {"busy-two", 1}, {"blink", 3}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    const NameUsage* u = usage(e.name);
    ASSERT_NE(u, nullptr);
    double reported = 0;
    for (const std::string& line :
         lines_of(read_whole_file(dir.file(std::string(e.name) + ".cpu"))))
      reported += std::atof(line.c_str());
    EXPECT_EQ(u->processes, e.processes);
    EXPECT_NEAR(u->cpu_seconds, reported, 0.02 * e.processes + 0.01);
    EXPECT_GT(u->largest_rss_kb, 1000);
    EXPECT_GE(u->peak_rss_kb, u->largest_rss_kb);
    EXPECT_GT(u->first_seen_s, 0.1);
    EXPECT_GT(u->last_seen_s, u->first_seen_s);
    // The buckets hold the same time as the total.
    double in_buckets = 0;
    for (float percent : u->cpu_percent_by_bucket)
      in_buckets += percent / 100.0 * r.name_bucket_seconds;
    EXPECT_NEAR(in_buckets, u->cpu_seconds, 0.001 + 1e-4 * u->cpu_seconds);
  }
  // Everything of the tree is in some name, and nothing twice.
  double named = 0;
  for (const NameUsage& u : r.names) {
    named += u.cpu_seconds;
    EXPECT_EQ(u.cpu_percent_by_bucket.size(), r.names.front().cpu_percent_by_bucket.size());
  }
  EXPECT_NEAR(named, recorded_cpu_seconds(r), 0.01);
  // The shell, and maybe a forked copy seen before its exec.
  ASSERT_NE(usage("sh"), nullptr);
  EXPECT_GE(usage("sh")->processes, 1);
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
