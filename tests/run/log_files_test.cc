// Both CSV logs, the console log and the window's event log, against the kinds of path a user
// can give them, and against several processes opening the same new log at once. Each case runs
// in a child process: both logs are process-wide, and some cases drop privileges or limit the
// file size.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "frame/event_log.h"
#include "run/console_log.h"
#include "run/console_options.h"
#include "tests/support/in_child.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"

namespace {

const std::vector<std::string> event_columns = {"process_count", "procs_running"};
const std::string event_header = "timestamp,app,event,process_count,procs_running";

// One log as the program uses it, run in the current (child) process: its messages go to
// standard error, as the program prints them, and the exit code is what the program would end
// with.
struct LogUse {
  const char* name;
  std::string header;
  std::function<int(const std::string& path)> run;
};

// A console run's pass over --logging, then the process's end, with its shutdown row.
int console_run(const std::string& path) {
  std::vector<std::string> args = {"--logging", path, "--pid", "1"};
  RunResult result;
  parse_console_options(args, result);
  console_log_shutdown();
  for (const std::string& line : result.lines) std::fprintf(stderr, "%s\n", line.c_str());
  if (result.exit_code == 0 && console_log_write_failed) return 1;
  return result.exit_code;
}

// The window's start-up open, two worker rows and the shutdown row.
int window_run(const std::string& path) {
  std::string error;
  if (!event_log.open(path, "sparkrec", event_columns, error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 2;
  }
  for (int row = 0; row < 2; ++row) {
    std::lock_guard<std::mutex> lock(event_log_mutex);
    event_log.append({"312", "2"}, "sample");
  }
  if (event_log.file == nullptr || event_log.closed) return 4;  // a failed row closes nothing
  event_log_shutdown();
  if (event_log.file != nullptr || !event_log.closed) return 3;
  return 0;
}

const LogUse console_use = {"console log", console_log_header, console_run};
const LogUse window_use = {"event log", event_header, window_run};

uid_t nobody = 65534;

// Leaves root for an ordinary user, so that file permissions count.
bool drop_root() {
  if (geteuid() != 0) return true;
  return setgid(nobody) == 0 && setuid(nobody) == 0;
}

enum class PathKind { UnreadFifo, WriteOnlyForeignFile, NulInHeader, FullFile, FullDevice };

struct PathCase {
  PathKind kind;
  const char* name;
};

struct Expected {
  std::string err;
  int exit_code;
};

// What each log says about each kind of path: the console log its own texts, the window its own.
Expected expected_for(const LogUse& use, PathKind kind, const std::string& path) {
  const bool console = &use == &console_use;
  const std::string write_error = "sparkrec: error: cannot write logging file " + path + ": ";
  switch (kind) {
    case PathKind::UnreadFifo:
      if (console) return {"sparkrec: error: cannot open logging file " + path + "\n", 2};
      return {"error: cannot open logging file " + path + ": " + std::strerror(ENXIO) + "\n", 2};
    case PathKind::WriteOnlyForeignFile:
      if (console) return {"sparkrec: error: cannot open logging file " + path + "\n", 2};
      return {"error: cannot open logging file " + path + ": " + std::strerror(EACCES) + "\n", 2};
    case PathKind::NulInHeader: {
      const std::string refusal = "logging file " + path + " exists with different header '" +
                                  use.header + "\\0anything', expected '" + use.header +
                                  "'; refusing to append/truncate\n";
      return {(console ? "sparkrec: error: " : "error: ") + refusal, 2};
    }
    case PathKind::FullFile:
      // Once per log, however many rows fail; the console run then ends with 1, the window
      // keeps its exit code.
      return {write_error + std::strerror(EFBIG) + "\n", console ? 1 : 0};
    case PathKind::FullDevice:
      if (console)
        return {"sparkrec: error: cannot write logging file " + path + ": " +
                    std::strerror(ENOSPC) + "\n",
                2};
      return {"error: cannot write logging file " + path + ": " + std::strerror(ENOSPC) + "\n", 2};
  }
  return {};
}

TEST(LogFiles, UnusablePathsAreRefusedOrReportedAndTheFileKeepsItsContent) {
  const PathCase cases[] = {
      {PathKind::UnreadFifo, "a FIFO nobody reads"},
      {PathKind::WriteOnlyForeignFile, "a file it may write but not read"},
      {PathKind::NulInHeader, "a header followed by a NUL byte"},
      {PathKind::FullFile, "a log on a file system that is full"},
      {PathKind::FullDevice, "/dev/full"},
  };
  for (const LogUse* use : {&console_use, &window_use}) {
    for (const PathCase& c : cases) {
      SCOPED_TRACE(std::string(use->name) + ", " + c.name);
      TempDir dir;
      ASSERT_FALSE(dir.path.empty());
      ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);  // reachable once root is left
      std::string path = dir.file("log.csv");
      std::string before;
      rlim_t size_limit = RLIM_INFINITY;
      switch (c.kind) {
        case PathKind::UnreadFifo:
          ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
          break;
        case PathKind::WriteOnlyForeignFile:
          before = "someone else's data\n";
          write_whole_file(path, before);
          if (geteuid() == 0) {
            ASSERT_EQ(chown(path.c_str(), 1, 1), 0);
          }
          ASSERT_EQ(chmod(path.c_str(), 0222), 0);
          break;
        case PathKind::NulInHeader:
          before = use->header + std::string(1, '\0') + "anything\n";
          write_whole_file(path, before);
          break;
        case PathKind::FullFile:
          before = use->header + "\n2024-05-01T12:00:00Z,sparkrec,sample" + "\n";
          write_whole_file(path, before);
          size_limit = before.size() + 10;  // room for part of a row, not for all of it
          break;
        case PathKind::FullDevice:
          path = "/dev/full";
          break;
      }
      ChildOutcome child = in_child(
          [&] {
            if (c.kind == PathKind::WriteOnlyForeignFile && !drop_root()) return 90;
            if (size_limit != RLIM_INFINITY) {
              signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
              rlimit limit{size_limit, size_limit};
              if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 91;
            }
            return use->run(path);
          },
          30);
      EXPECT_FALSE(child.timed_out) << "hung";
      if (child.timed_out) continue;
      ASSERT_NE(child.exit_code, 90) << "cannot leave root here";
      Expected expected = expected_for(*use, c.kind, path);
      EXPECT_EQ(child.err, expected.err);
      EXPECT_EQ(child.exit_code, expected.exit_code);
      if (c.kind == PathKind::WriteOnlyForeignFile) {
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);
      }
      if (c.kind != PathKind::UnreadFifo && c.kind != PathKind::FullDevice) {
        EXPECT_EQ(read_whole_file(path), before);
      }
    }
  }
}

// Processes that find the same new log empty at the same moment must not both write the
// header. The children are held at a start line (a pipe they all wait on) and let go at once;
// without the lock the race is lost in about one trial in eight.
TEST(LogFiles, ProcessesOpeningANewLogTogetherLeaveOneHeaderAndWholeRows) {
  constexpr int trials = 100;
  constexpr int processes = 4;
  const std::regex stamp(timestamp_pattern + ",sparkrec,.*");
  for (const LogUse* use : {&console_use, &window_use}) {
    SCOPED_TRACE(use->name);
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    int failed_trials = 0;
    std::string first_failure;
    for (int trial = 0; trial < trials; ++trial) {
      const std::string path = dir.file("new-" + std::to_string(trial) + ".csv");
      int start_line[2];
      ASSERT_EQ(pipe(start_line), 0);
      std::vector<pid_t> children;
      for (int p = 0; p < processes; ++p) {
        pid_t pid = fork();
        if (pid == 0) {
          close(start_line[1]);
          char byte;
          while (read(start_line[0], &byte, 1) < 0 && errno == EINTR) {
          }
          _exit(use->run(path));
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
      }
      close(start_line[0]);
      close(start_line[1]);  // every child sees the end of the pipe at once
      bool all_zero = true;
      for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        all_zero = all_zero && WIFEXITED(status) && WEXITSTATUS(status) == 0;
      }
      std::vector<std::string> lines = lines_of(read_whole_file(path));
      // The console log: a sample and a shutdown row per process; the event log: two samples and
      // a shutdown row.
      const size_t rows = processes * (use == &console_use ? 2 : 3);
      int headers = 0;
      bool whole = true;
      for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == use->header)
          ++headers;
        else if (!std::regex_match(lines[i], stamp))
          whole = false;
      }
      const bool good = all_zero && headers == 1 && !lines.empty() && lines[0] == use->header &&
                        lines.size() == rows + 1 && whole;
      if (!good && failed_trials++ == 0) {
        first_failure = "trial " + std::to_string(trial) + ": " + std::to_string(headers) +
                        " headers, " + std::to_string(lines.size()) + " lines" +
                        (whole ? "" : ", torn rows") + (all_zero ? "" : ", a process failed");
      }
    }
    EXPECT_EQ(failed_trials, 0) << "of " << trials << " trials; first " << first_failure;
  }
}

}  // namespace
