// --pid of a process that cannot be sampled, through the built program: a zombie, and a process
// that /proc hides or refuses (a private mount of /proc with hidepid, read by another user).
#include <gtest/gtest.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/in_child.h"
#include "tests/support/process_tag.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"
#include "tests/support/text_lines.h"
#include "tests/support/wait_until.h"

namespace {

char state_of(pid_t pid) {
  const std::string stat = read_whole_file("/proc/" + std::to_string(pid) + "/stat");
  const size_t name_end = stat.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= stat.size() ? '?' : stat[name_end + 2];
}

// A shell forks a short sleep and then becomes a long one, which never reaps the first.
TEST(GivenPid, AZombieHasEndedAndIsNotSampled) {
  TempDir dir;
  ProcessTag tag(dir);
  const std::string pid_file = dir.file("zombie.pid");
  const pid_t parent = start_process(
      {"/bin/sh", "-c",
       tag.sleep + " 0.5 & echo $! > " + pid_file + "; exec " + tag.sleep + " 600"});
  ASSERT_GT(parent, 0);
  pid_t zombie = 0;
  const bool ended = wait_until([&] {
    zombie = static_cast<pid_t>(std::atoi(read_whole_file(pid_file).c_str()));
    return zombie > 0 && state_of(zombie) == 'Z';
  });
  if (!ended) kill_and_reap_process(parent);
  ASSERT_TRUE(ended) << "no zombie under the sleeper";

  for (bool logic : {false, true}) {
    SCOPED_TRACE(logic ? "--logic run" : "console");
    std::vector<std::string> args = {"--pid", std::to_string(zombie), "--samples", "3",
                                     "--interval", "0.05"};
    if (logic) args.insert(args.begin(), {"--logic", "run"});
    const ProgramRun run = run_program(SPARKREC_BINARY, args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "sparkrec: process " + std::to_string(zombie) +
                           " has ended (a zombie not yet reaped by its parent)\n");
  }
  // Its parent's end hands the zombie to whoever reaps orphans.
  kill_and_reap_process(parent);
  EXPECT_EQ(tag.running(), "");
}

// The helper's main thread has called pthread_exit, so its leader reads as a zombie, while its
// other thread keeps a processor busy with 64 MB written: the process is recorded, with the
// group's CPU time and the memory its threads share.
TEST(GivenPid, ALeaderThreadGoneWhileAnotherRunsIsRecorded) {
  TempDir dir;
  const std::string ready = dir.file("ready");
  const pid_t helper = start_process({LEADER_EXIT_HELPER, ready});
  ASSERT_GT(helper, 0);
  const bool started =
      wait_until([&] { return read_whole_file(ready) == "ready" && state_of(helper) == 'Z'; });
  if (!started) kill_and_reap_process(helper);
  ASSERT_TRUE(started) << "the helper's leader never ended";

  const ProgramRun run = run_program(
      SPARKREC_BINARY, {"--pid", std::to_string(helper), "--samples", "4", "--interval", "0.2"});
  kill_and_reap_process(helper);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("process " + std::to_string(helper) + ", 4 samples over"),
            std::string::npos)
      << run.out;
  double busiest = 0;
  int samples = 0;
  for (const std::string& line : lines_of(run.out)) {
    int number = 0;
    double cpu = 0, rss_mb = 0;
    if (std::sscanf(line.c_str(), "sample %d: cpu %lf%% rss %lf MB", &number, &cpu, &rss_mb) != 3)
      continue;
    ++samples;
    busiest = std::max(busiest, cpu);
    EXPECT_GE(rss_mb, 64.0) << line;
  }
  EXPECT_EQ(samples, 4) << run.out;
  // A busy thread on a shared machine: well above nothing, if not a whole processor.
  EXPECT_GT(busiest, 20.0) << run.out;
}

// The test's own sleeper, run by root, is read by nobody through a /proc mounted with hidepid
// in a mount namespace of the child's own; the rest of the machine keeps its /proc.
TEST(GivenPid, AProcessThatProcHidesOrRefusesIsPermissionDenied) {
  if (getuid() != 0) GTEST_SKIP() << "needs root, to mount /proc with hidepid in a namespace";
  TempDir dir;
  ProcessTag tag(dir);
  const pid_t sleeper = start_process({tag.sleep, "600"});
  ASSERT_GT(sleeper, 0);
  ASSERT_TRUE(wait_until_sleeping(sleeper, 30));
  const pid_t reaped = start_process({"/bin/true"});
  kill_and_reap_process(reaped);
  const std::string living = std::to_string(sleeper);
  const std::string gone = std::to_string(reaped);
  struct Case {
    const char* hidepid;
    std::string pid;
    std::string err;  // what the run says
    int exit_code;
  } cases[] = {
      {"hidepid=1", living, "sparkrec: cannot read process " + living + ": Permission denied\n", 1},
      {"hidepid=2", living, "sparkrec: cannot read process " + living + ": Permission denied\n", 1},
      {"hidepid=2", gone, "sparkrec: no samples (process " + gone + " gone?)\n", 1},
      {"hidepid=0", living, "", 0},  // another user's process, readable as ever
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hidepid) + " pid " + c.pid);
    const ChildOutcome outcome = in_child([&] {
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr))
        return 77;
      if (mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, c.hidepid) != 0)
        return 77;
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) return 3;
      const ProgramRun run =
          run_program(SPARKREC_BINARY, {"--pid", c.pid, "--samples", "2", "--interval", "0.05"});
      if (run.exit_code == c.exit_code && run.err == c.err) return 0;
      std::fprintf(stderr, "exit %d, stderr: %s", run.exit_code, run.err.c_str());
      return 1;
    });
    if (outcome.exit_code == 77) {
      kill_and_reap_process(sleeper);
      GTEST_SKIP() << "no private mount of /proc with " << c.hidepid << " here";
    }
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  }
  kill_and_reap_process(sleeper);
  EXPECT_EQ(tag.running(), "");
}

}  // namespace
