// Trees that fight back, on the built program: three thousand members that ignore SIGTERM and a
// second signal that must still end them all at once and keep the report, a recorder stopped and
// continued in the middle of a thousand-member recording, members of another user that refuse
// every signal, and a parent that ignores SIGCHLD and execs the program. The floods run under
// bash's `ulimit -u` and are found again by a tag in their programs' names; nothing tagged
// outlives a test.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/external_tools.h"
#include "tests/support/process_flood.h"
#include "tests/support/test_process.h"
#include "tests/support/text_lines.h"
#include "tests/support/wait_until.h"

namespace {

char state_of(pid_t pid) {
  const std::string stat = read_whole_file("/proc/" + std::to_string(pid) + "/stat");
  const size_t name_end = stat.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= stat.size() ? '?' : stat[name_end + 2];
}

// The program under bash with the flood's bound on processes.
std::vector<std::string> bounded_program(const ProcessFlood& flood, int processes,
                                         const std::vector<std::string>& args) {
  std::vector<std::string> argv = {
      "/bin/bash", "-c", flood.limit(processes) + "; exec \"$0\" \"$@\"", SPARKREC_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

std::string sleepers(const std::string& sleeper, int count) {
  return "i=0; while [ $i -lt " + std::to_string(count) + " ]; do " + sleeper +
         " 600 & i=$((i+1)); done";
}

// The samples of a saved JSON recording, read by python's json: elapsed seconds and CPU percent
// (the first one null, which no measurement gives).
struct SavedSamples {
  std::vector<double> elapsed;
  std::vector<std::optional<double>> cpu;
  std::vector<int> processes;
  std::string end;  // command_end as JSON
};

// Each value is printed as JSON, so a null stays "null" and every sample has its line.
SavedSamples read_saved(const std::string& path) {
  const ProgramRun read = run_python(R"(
import json, sys
with open(sys.argv[1], encoding='utf-8') as f:
    d = json.load(f)
s = d['samples']
for e, c, p in zip(s['elapsed_s'], s['cpu_percent'], s['processes']):
    print('sample', json.dumps(e), json.dumps(c), json.dumps(p))
print('end', json.dumps(d['command_end'], sort_keys=True))
)",
                                     {path});
  SavedSamples samples;
  for (const std::string& line : lines_of(read.out)) {
    double e = 0, c = 0;
    int p = 0;
    char cpu[32] = "";
    if (std::sscanf(line.c_str(), "sample %lf %31s %d", &e, cpu, &p) != 3) {
      if (line.starts_with("end ")) samples.end = line.substr(4);
      continue;
    }
    samples.elapsed.push_back(e);
    samples.processes.push_back(p);
    if (std::string_view(cpu) == "null")
      samples.cpu.emplace_back();
    else if (std::sscanf(cpu, "%lf", &c) == 1)
      samples.cpu.emplace_back(c);
    else
      ADD_FAILURE() << "not a CPU figure: " << line;
  }
  EXPECT_EQ(read.exit_code, 0) << read.err;
  return samples;
}

TEST(HostileTree, ASecondSignalEndsThreeThousandMembersThatIgnoreTheFirst) {
  ProcessFlood flood;
  const std::string sleeper = flood.tagged("/bin/sleep", "sleep");
  ChildProcess program;
  ASSERT_TRUE(
      program.start(bounded_program(flood, 3100,
                                    {"--cmd", "trap '' TERM; " + sleepers(sleeper, 3000) + "; wait",
                                     "--interval", "0.5", "--samples", "1000"})));
  std::vector<pid_t> members;
  ASSERT_TRUE(wait_until([&] { return (members = flood.tagged_processes()).size() == 3000; }, 120))
      << members.size() << " members started";
  // A stopped member shows when the program's stop has begun: it sends SIGCONT with SIGTERM.
  const pid_t marker = members.front();
  ASSERT_EQ(kill(marker, SIGSTOP), 0);
  ASSERT_TRUE(wait_until([&] { return state_of(marker) == 'T'; }));
  ASSERT_EQ(kill(program.pid, SIGTERM), 0);
  ASSERT_TRUE(wait_until([&] { return state_of(marker) != 'T'; })) << "the stop never began";
  // The members ignore SIGTERM: the grace of the first signal is running. A repeat within a
  // quarter of a second would count as the same signal; the moment is what is under test.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(kill(program.pid, SIGTERM), 0);
  ASSERT_TRUE(program.wait_exit(60)) << "still running after the second signal";
  EXPECT_EQ(program.term_signal, 0) << program.err;
  EXPECT_EQ(program.exit_status, 128 + SIGTERM) << program.err;
  EXPECT_NE(program.out.find(" samples over ~"), std::string::npos) << "no report";
  std::vector<pid_t> left;
  EXPECT_TRUE(wait_until([&] { return (left = flood.tagged_processes()).empty(); }, 30))
      << left.size() << " members outlived the program";
}

// Stopped six times while it samples a thousand sleepers and two busy processes every 0.05 s,
// the program never reads more than those two can use once the tree stands, give or take a tick
// for each member that ran.
TEST(HostileTree, AStalledRecorderNeverReadsMoreThanTheTreeCanUse) {
  ProcessFlood flood;
  const std::string sleeper = flood.tagged("/bin/sleep", "sleep");
  const std::string busy = flood.tagged("/usr/bin/sha256sum", "busy");
  const std::string saved = flood.dir.file("run.json");
  ChildProcess program;
  ASSERT_TRUE(program.start(bounded_program(
      flood, 1100,
      {"--cmd",
       sleepers(sleeper, 1000) + "; " + busy + " /dev/zero & " + busy + " /dev/zero & wait",
       "--interval", "0.05", "--samples", "200", "--save", saved})));
  ASSERT_TRUE(wait_until([&] { return flood.tagged_processes().size() == 1002; }, 120));
  for (int stall = 0; stall < 6; ++stall) {
    // The stall is the fault under test, not a wait for a condition.
    ASSERT_EQ(kill(program.pid, SIGSTOP), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(kill(program.pid, SIGCONT), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(program.wait_exit(120));
  ASSERT_EQ(program.exit_status, 0) << program.err;
  const SavedSamples samples = read_saved(saved);
  ASSERT_GE(samples.cpu.size(), 100u) << program.out;
  const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  int stalled = 0;
  for (size_t j = 1; j < samples.cpu.size(); ++j) {
    // While the shell forks the sleepers, their start-up is the tree's work too.
    if (samples.processes[j - 1] < 1003) continue;
    const double passed = samples.elapsed[j] - samples.elapsed[j - 1];
    ASSERT_GT(passed, 0) << j;
    if (passed > 0.25) ++stalled;
    // The elapsed times are written to the millisecond.
    const double most = 200.0 * (1 + 0.002 / passed) + 100.0 * 3 * tick / passed + 0.5;
    ASSERT_TRUE(samples.cpu[j].has_value()) << "sample " << j + 1 << " has no CPU figure";
    EXPECT_LE(*samples.cpu[j], most) << "sample " << j + 1 << " over " << passed << " s";
  }
  EXPECT_GE(stalled, 1) << "no stall fell within the sampling";
}

// The started command runs a helper that makes itself root: the program, run as nobody, cannot
// signal it. It names the member once and ends with 1, unless the member ends by itself within
// the grace.
TEST(HostileTree, AMemberThatRefusesTheSignalsIsNamed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a member of another user";
  const std::string setpriv = find_tool("setpriv");
  if (setpriv.empty()) GTEST_SKIP() << "no setpriv (util-linux) to run the program as nobody";
  ProcessFlood flood;
  struct statvfs volume {};
  if (statvfs(flood.dir.path.c_str(), &volume) != 0 || (volume.f_flag & ST_NOSUID))
    GTEST_SKIP() << flood.dir.path << " is mounted nosuid";
  const std::string helper = flood.dir.file("setuid-helper");
  write_whole_file(helper, read_whole_file(SETUID_HELPER));
  ASSERT_EQ(chmod(helper.c_str(), 04755), 0);
  const std::vector<std::string> as_nobody = {setpriv, "--reuid=65534", "--regid=65534",
                                              "--clear-groups"};
  {
    std::vector<std::string> argv = as_nobody;
    argv.insert(argv.end(), {SPARKREC_BINARY, "--version"});
    ChildProcess probe;
    ASSERT_TRUE(probe.start(argv));
    ASSERT_TRUE(probe.wait_exit(30));
    if (probe.exit_status != 0) GTEST_SKIP() << "nobody cannot run " << SPARKREC_BINARY;
  }
  struct Case {
    const char* what;
    const char* helper_option;
    bool named;
  } cases[] = {
      {"stays", "", true},
      {"ends by itself within the grace", " --leave-with-parent", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string pidfile = flood.dir.file(std::string("helper.pid.") + c.what[0]);
    std::vector<std::string> argv = as_nobody;
    argv.insert(argv.end(),
                {SPARKREC_BINARY, "--cmd", helper + " " + pidfile + c.helper_option + "; true",
                 "--interval", "0.1", "--samples", "3"});
    ChildProcess program;
    ASSERT_TRUE(program.start(argv));
    ASSERT_TRUE(program.wait_exit(60));
    const pid_t member = std::atoi(read_whole_file(pidfile).c_str());
    ASSERT_GT(member, 0) << program.err;
    const std::string line = "sparkrec: cannot stop process " + std::to_string(member) +
                             " (setuid-helper): Operation not permitted";
    int named = 0;
    for (const std::string& l : lines_of(program.err)) named += l == line;
    if (c.named) {
      EXPECT_EQ(named, 1) << program.err;
      EXPECT_EQ(program.exit_status, 1) << program.err;
      EXPECT_EQ(state_of(member), 'S') << "the member should still be there";
      kill(member, SIGKILL);
    } else {
      EXPECT_EQ(named, 0) << program.err;
      EXPECT_EQ(program.exit_status, 0) << program.err;
    }
    EXPECT_NE(program.out.find(" samples over ~"), std::string::npos) << program.out;
  }
}

// A parent that ignores SIGCHLD and execs the program: the shell's exit status and the orphans'
// CPU time still reach it. The orphans work to their very end and report what they used just
// before it: the piece after the last sample reaches the program only through wait4, which the
// kernel would have taken had it reaped them itself.
TEST(HostileTree, AnIgnoredChildSignalIsNotInherited) {
  ProcessFlood flood;
  const std::string saved = flood.dir.file("run.json");
  const std::string reports = flood.dir.file("reports");
  write_whole_file(flood.dir.file("busy.py"), R"(
import sys, time
start = time.process_time()
while time.process_time() - start < 0.5:
    pass
with open(sys.argv[1], 'a') as f:
    f.write('%f\n' % time.process_time())
)");
  const std::string orphan = "(python3 " + flood.dir.file("busy.py") + " " + reports + " &); ";
  // The shell ends once both have reported, however long a loaded machine makes them take
  // (counting the lines with the shell's own read, so that the wait adds little of its own).
  const std::string until_reported = "n=0; while [ $n -lt 2 ]; do sleep 0.2; n=0; if [ -f " +
                                     reports + " ]; then while read -r l; do n=$((n+1)); done < " +
                                     reports + "; fi; done; ";
  ChildProcess program;
  ASSERT_TRUE(program.start({"/usr/bin/python3", "-c",
                             "import os, signal, sys\n"
                             "signal.signal(signal.SIGCHLD, signal.SIG_IGN)\n"
                             "os.execv(sys.argv[1], sys.argv[1:])\n",
                             SPARKREC_BINARY, "--cmd", orphan + orphan + until_reported + "exit 3",
                             "--interval", "0.05", "--samples", "1200", "--save", saved}));
  ASSERT_TRUE(program.wait_exit(60));
  ASSERT_EQ(program.exit_status, 0) << program.err;
  const SavedSamples samples = read_saved(saved);
  EXPECT_EQ(samples.end, "{\"exit_status\": 3, \"how\": \"exited\"}");
  double reported = 0;
  int orphans = 0;
  for (const std::string& line : lines_of(read_whole_file(reports))) {
    reported += std::atof(line.c_str());
    ++orphans;
  }
  ASSERT_EQ(orphans, 2) << program.err;
  ASSERT_GE(samples.cpu.size(), 2u) << program.out;
  EXPECT_FALSE(samples.cpu[0].has_value()) << "the first sample measures nothing";
  double recorded = 0;
  for (size_t j = 1; j < samples.cpu.size(); ++j) {
    ASSERT_TRUE(samples.cpu[j].has_value()) << "sample " << j + 1 << " has no CPU figure";
    recorded += *samples.cpu[j] / 100.0 * (samples.elapsed[j] - samples.elapsed[j - 1]);
  }
  // Beyond the orphans' own report: the shells, sleep, and each interpreter's ending after its
  // report (tens of milliseconds each).
  EXPECT_LE(recorded, reported + 0.25);
  EXPECT_GE(recorded, reported - 0.03);
}

}  // namespace
