// Console runs whose process, command or surroundings misbehave: a sampled process that exits
// between samples, a started command that ignores SIGTERM and has children, a closed output
// pipe, too little memory, a recorder stopped and continued, a command that ends at once.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "recorder/shell_command.h"
#include "tests/support/child_process.h"
#include "tests/support/process_tag.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"
#include "tests/support/text_lines.h"
#include "tests/support/wait_until.h"

namespace {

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
  // Killed and reaped: its /proc entry is gone before the next sample.
  kill_and_reap_process(target);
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
    for (const auto& [pid, name] : children()) kill_and_reap_process(pid);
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
  EXPECT_EQ(run.err, "sparkrec: trap '' TERM; sleep 60 & sleep 60: still running after 2 samples "
                     "(0.4 s), stopped; --until-exit records it to its end\n");
  EXPECT_GE(run.seconds, interval + shell_command_grace_seconds - 0.05)
      << "the shell ignores SIGTERM: only the kill after the grace period ends it";
  EXPECT_LT(run.seconds, interval + shell_command_grace_seconds + 5.0);
  EXPECT_EQ(count_lines_starting(run.out, "sample "), 2) << run.out;
  const int shell = report_pid(run.out);
  EXPECT_NE(run.out.find("process " + std::to_string(shell) + ", 2 samples over ~"),
            std::string::npos)
      << run.out;
  EXPECT_NE(access(("/proc/" + std::to_string(shell)).c_str(), F_OK), 0) << "the shell lives on";

  // The whole tree is ended, the children the shell started included.
  std::string names;
  for (const auto& [pid, name] : left_behind) names += " " + name + "(" + std::to_string(pid) + ")";
  EXPECT_EQ(names, "") << "left behind by the command";
}

}  // namespace

namespace {

pid_t pid_in_file(const std::string& path) {
  return static_cast<pid_t>(std::atoi(read_whole_file(path).c_str()));
}

bool gone(pid_t pid) { return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH; }

// Starts the program with `output` as its standard output and its standard error in a file.
pid_t spawn_with_output(const std::vector<std::string>& argv, int output,
                        const std::string& err_file) {
  std::vector<std::string> copies = argv;
  std::vector<char*> pointers;
  for (std::string& s : copies) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output, 1);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = -1;
  if (posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::string log_events(const std::string& text) {
  std::string events;
  for (const char* event : {",sample,", ",shutdown,"})
    for (size_t at = text.find(event); at != std::string::npos; at = text.find(event, at + 1))
      events += event;
  return events;
}

// `| head -1` closes the pipe after one line: the run still stops its command and writes its log
// rows, prints nothing more, and ends as SIGPIPE ends a program (the shell's 141).
TEST(ConsoleFault, AClosedOutputPipeEndsTheRunInOrder) {
  TempDir dir;
  const std::string log = dir.file("runs.csv");
  const std::string pidfile = dir.file("child.pid");
  const std::string script = std::string("'") + SPARKREC_BINARY +
                             "' --logic run --logging " + log + " --cmd 'sleep 600 & echo $! > " +
                             pidfile + "; wait' --samples 5000 --interval 0.00001 | head -1; " +
                             "echo \"status ${PIPESTATUS[0]}\"";
  const ProgramRun run = run_program("/bin/bash", {"-c", script});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.out.substr(0, 10), "sample 1: ") << run.out;
  EXPECT_NE(run.out.find("\nstatus 141\n"), std::string::npos) << run.out;
  // Standard error still gets the summary: the command did not end by itself.
  EXPECT_TRUE(run.err.starts_with("sparkrec: sleep 600 & echo $! > " + pidfile +
                                  "; wait: still running after "))
      << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(log_events(read_whole_file(log)), ",sample,,shutdown,") << read_whole_file(log);
  EXPECT_TRUE(gone(pid_in_file(pidfile)));
}

// The reader of standard output goes away while the run samples, or before it: sampling ends at
// once, not after its 60 s, and the run ends as on any closed pipe (the tree stopped, the log's
// rows and the save written, SIGPIPE). A reader that leaves mid-run leaves while the recorder
// waits between samples, so the close has to wake that wait.
TEST(ConsoleFault, AReaderGoneWhileSamplingEndsTheRunAtOnce) {
  struct Case {
    const char* name;
    int socket_type;  // 0: a pipe
    bool gone_before_start;
  } cases[] = {
      {"a pipe whose reader left before the run", 0, true},
      {"a pipe whose reader leaves mid-run", 0, false},
      {"a stream socket whose peer closes mid-run", SOCK_STREAM, false},
      {"a seqpacket socket whose peer closes mid-run", SOCK_SEQPACKET, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ProcessTag tag(dir);
    int ends[2];  // [0] the reader's, [1] the recorder's standard output
    if (c.socket_type == 0) {
      ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    } else {
      ASSERT_EQ(socketpair(AF_UNIX, c.socket_type | SOCK_CLOEXEC, 0, ends), 0);
    }
    if (c.gone_before_start) close(ends[0]);
    const std::string marker = dir.file("started");
    const std::string log = dir.file("runs.csv");
    const std::string saved = dir.file("saved.csv");
    const std::vector<std::string> argv = {
        SPARKREC_BINARY, "--logic", "run", "--logging", log, "--cmd",
        "touch " + marker + "; " + tag.sleep + " 600 & " + tag.sleep + " 600", "--interval",
        "0.1", "--samples", "600", "--save", saved};
    const std::string err_file = dir.file("err");
    const pid_t recorder = spawn_with_output(argv, ends[1], err_file);
    close(ends[1]);
    ASSERT_GT(recorder, 0);
    bool waited = true;
    if (!c.gone_before_start) {
      waited = wait_until(
          [&] { return access(marker.c_str(), F_OK) == 0 && sleeping_between_samples(recorder); },
          30);
      close(ends[0]);
    }
    const auto closed = std::chrono::steady_clock::now();
    int status = 0;
    const bool ended = wait_until([&] { return waitpid(recorder, &status, WNOHANG) == recorder; },
                                  45);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                         closed).count();
    if (!ended) kill_and_reap_process(recorder);
    ASSERT_TRUE(waited) << "the recorder never paused between samples";
    ASSERT_TRUE(ended) << "still sampling for a reader that is gone";
    EXPECT_LT(seconds, 20.0) << "ended by the sample count, not by the reader's going";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "status " << status;
    // Only the summary of the command it stopped, which blames no sample count.
    const std::string err = read_whole_file(err_file);
    EXPECT_TRUE(err.starts_with("sparkrec: " + argv[6] + ": still running after ") &&
                err.ends_with(" s), stopped\n"))
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(log_events(read_whole_file(log)), ",sample,,shutdown,") << read_whole_file(log);
    const int rows = count_lines_starting(read_whole_file(saved), "") - 1;  // less the header
    EXPECT_GE(rows, 1) << read_whole_file(saved);
    EXPECT_LT(rows, 600) << read_whole_file(saved);
    if (c.gone_before_start) {
      EXPECT_EQ(rows, 1) << "sampled on after the reader was gone";
    }
    EXPECT_EQ(tag.running(), "") << "left running";
  }
}

// A sample count whose series do not fit the address space is refused before the command starts.
TEST(ConsoleFault, MemoryThatIsNotThereIsRefusedBeforeAnythingStarts) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
#endif
  TempDir dir;
  const std::string log = dir.file("oom.csv");
  const std::string pidfile = dir.file("child.pid");
  const ProgramRun run = run_program(
      "/usr/bin/prlimit", {"--as=60000000", SPARKREC_BINARY, "--logic", "run", "--logging", log,
                           "--cmd", "echo $$ > " + pidfile + "; sleep 45", "--samples", "1000000",
                           "--interval", "0.001"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_EQ(run.err, "sparkrec: not enough memory for 1000000 samples\n");
  EXPECT_EQ(log_events(read_whole_file(log)), ",sample,,shutdown,");
  EXPECT_NE(access(pidfile.c_str(), F_OK), 0) << "the command was started";
}

// Stopped and continued in the middle of a busy recording: the sample after the stall divides
// the time the command used by the time that passed, not by the interval.
TEST(ConsoleFault, AStalledRecorderGivesNoImpossibleFigure) {
  const double interval = 0.1;
  ChildProcess recorder;
  ASSERT_TRUE(recorder.start({SPARKREC_BINARY, "--cmd", "sha256sum /dev/zero", "--interval",
                              std::to_string(interval), "--samples", "30"}));
  ASSERT_TRUE(wait_until([&] { return sleeping_between_samples(recorder.pid); }, 30));
  signal_process(recorder.pid, SIGSTOP);
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the stall under test
  signal_process(recorder.pid, SIGCONT);
  ASSERT_TRUE(recorder.wait_exit(60));
  EXPECT_EQ(recorder.exit_status, 0);
  const long ticks = sysconf(_SC_CLK_TCK);
  // One thread, plus a tick over the shortest time between two samples (half an interval).
  const double bound = 100.0 + 100.0 / (static_cast<double>(ticks) * interval / 2) + 0.1;
  for (size_t at = recorder.out.find("cpu "); at != std::string::npos;
       at = recorder.out.find("cpu ", at + 1))
    EXPECT_LE(std::atof(recorder.out.c_str() + at + 4), bound) << recorder.out;
}

// The command's end wakes the wait at once instead of after the interval, and is sampled then.
TEST(ConsoleFault, AShortCommandWithALongIntervalReturnsAtOnce) {
  const ProgramRun run =
      run_program(SPARKREC_BINARY, {"--cmd", "true", "--samples", "3", "--interval", "30"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_LT(run.seconds, 10.0) << "waited for the interval";
  EXPECT_EQ(count_lines_starting(run.out, "sample "), 2) << run.out;
}

}  // namespace
