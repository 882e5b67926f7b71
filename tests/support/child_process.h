// A program run by a test: its arguments, changes to its environment, its standard output and
// error collected through pipes, and its end awaited with a time-out. A child that outlives its
// test is killed and reaped; it is also killed if the test process dies.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

struct ChildProcess {
  pid_t pid = -1;
  std::string out;       // standard output so far
  std::string err;       // standard error so far
  int exit_status = -1;  // exit code, or 128 + signal
  int term_signal = 0;   // the signal that ended it; 0 when it exited
  std::string start_error;  // why start() failed, for the test's message

  // Variables in `set` are set, those in `unset` removed, the rest inherited. A refused fork is
  // tried again for a second (tests/support/process_start.h).
  bool start(const std::vector<std::string>& argv,
             const std::vector<std::pair<std::string, std::string>>& set = {},
             const std::vector<std::string>& unset = {});

  // Collects output until the child exits; false on time-out (the child keeps running).
  bool wait_exit(double timeout_seconds = 60.0);

  bool running();  // reaps the child when it has ended
  void kill_and_reap();
  ~ChildProcess();

 private:
  int out_fd = -1;
  int err_fd = -1;
  void pump(int timeout_ms);
  void close_pipes();
};
