// Console runs whose process misbehaves: a sampled process that exits between samples, and a
// started command that ignores SIGTERM and leaves children behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "recorder/shell_command.h"
#include "tests/support/child_process.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"
#include "tests/support/wait_until.h"

namespace {

int count_lines_starting(const std::string& text, const std::string& prefix) {
  int n = 0;
  size_t at = 0;
  while (at < text.size()) {
    if (text.compare(at, prefix.size(), prefix) == 0) ++n;
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return n;
}

// The process is asleep in nanosleep, clock_nanosleep or ppoll (a console run waits on its stop
// signals' pipe): that is the pause between two samples, so at least one sample has been taken.
bool sleeping_between_samples(pid_t pid) {
  const std::string text = read_whole_file("/proc/" + std::to_string(pid) + "/syscall");
  if (text.empty()) return false;
  const long number = std::atol(text.c_str());
  return number == SYS_nanosleep || number == SYS_clock_nanosleep || number == SYS_ppoll;
}

TEST(ConsoleFault, ASampledProcessThatExitsBetweenSamplesGivesTheSamplesTaken) {
  const pid_t target = start_process({"/bin/sleep", "600"});
  ASSERT_GT(target, 0);
  ASSERT_TRUE(wait_until_sleeping(target, 30));

  ChildProcess recorder;
  ASSERT_TRUE(recorder.start(
      {SPARKREC_BINARY, "--pid", std::to_string(target), "--interval", "0.5", "--samples", "20"}));
  const bool first_sample = wait_until([&] { return sleeping_between_samples(recorder.pid); }, 30);
  end_process(target);  // killed and reaped: its /proc entry is gone before the next sample
  ASSERT_TRUE(first_sample) << "the recorder never paused between samples";

  ASSERT_TRUE(recorder.wait_exit(30)) << "still sampling a process that is gone";
  EXPECT_EQ(recorder.exit_status, 0);
  EXPECT_EQ(recorder.err, "");
  const int taken = count_lines_starting(recorder.out, "sample ");
  EXPECT_GE(taken, 1) << recorder.out;
  EXPECT_LT(taken, 20) << recorder.out;
  EXPECT_NE(recorder.out.find("process " + std::to_string(target) + ", " + std::to_string(taken) +
                              " samples over ~"),
            std::string::npos)
      << recorder.out;
}

// Orphans of the test's children are handed to the test instead of to init while it exists, so
// that the test can find what a run left behind and end it.
struct OrphanCatcher {
  OrphanCatcher() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~OrphanCatcher() {
    end_all();
    prctl(PR_SET_CHILD_SUBREAPER, 0);
  }

  // The test's children that it never started itself, with their command names.
  static std::vector<std::pair<pid_t, std::string>> children() {
    std::vector<std::pair<pid_t, std::string>> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return found;
    while (dirent* entry = readdir(proc)) {
      const pid_t pid = std::atoi(entry->d_name);
      if (pid <= 0) continue;
      const std::string stat = read_whole_file("/proc/" + std::to_string(pid) + "/stat");
      const size_t name_end = stat.rfind(')');
      if (name_end == std::string::npos) continue;
      int parent = 0;
      if (std::sscanf(stat.c_str() + name_end + 2, "%*c %d", &parent) != 1) continue;
      if (parent != getpid()) continue;
      const size_t name_start = stat.find('(');
      found.emplace_back(pid, stat.substr(name_start + 1, name_end - name_start - 1));
    }
    closedir(proc);
    return found;
  }
  static void end_all() {
    for (const auto& [pid, name] : children()) end_process(pid);
  }
};

TEST(ConsoleFault, ACommandIgnoringTermWithChildrenEndsAfterTheGracePeriod) {
  OrphanCatcher orphans;
  const double interval = 0.2;
  const ProgramRun run =
      run_program(SPARKREC_BINARY, {"--cmd", "trap '' TERM; sleep 60 & sleep 60", "--interval",
                                    std::to_string(interval), "--samples", "2"});
  const auto left_behind = OrphanCatcher::children();
  OrphanCatcher::end_all();

  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_GE(run.seconds, interval + shell_command_grace_seconds - 0.05)
      << "the shell ignores SIGTERM: only the kill after the grace period ends it";
  EXPECT_LT(run.seconds, interval + shell_command_grace_seconds + 5.0);
  EXPECT_EQ(count_lines_starting(run.out, "sample "), 2) << run.out;
  const int shell = report_pid(run.out);
  EXPECT_NE(run.out.find("process " + std::to_string(shell) + ", 2 samples over ~"),
            std::string::npos)
      << run.out;
  EXPECT_NE(access(("/proc/" + std::to_string(shell)).c_str(), F_OK), 0) << "the shell lives on";

  // Only the shell is signalled: what it started outlives the run. Said here, not required.
  std::string names;
  for (const auto& [pid, name] : left_behind) names += " " + name + "(" + std::to_string(pid) + ")";
  std::cout << "left behind by the command:" << (names.empty() ? " nothing" : names) << "\n";
  RecordProperty("left_behind", names);
}

}  // namespace
