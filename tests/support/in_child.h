// Runs a piece of a test in a forked child process: for process-wide state that can be set up
// only once per process (the event log, the console log), for privileges and limits the test
// process must not keep (setuid, RLIMIT_FSIZE), and for code that might hang. The child ends
// with exit(body()), so its exit-time handlers run as they would in the program.
#pragma once

#include <functional>
#include <string>

struct ChildOutcome {
  int exit_code = -1;  // what body returned; -1 when the child did not exit normally
  bool timed_out = false;
  std::string err;  // what the child wrote to standard error
};

// A child still running after `timeout_seconds` is killed and reaped.
ChildOutcome in_child(const std::function<int()>& body, double timeout_seconds = 60);
