// Runs a built program as a child process and collects what it wrote and how it ended, with a
// time-out after which it is killed. Used by the end-to-end tests.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
  std::string out;     // everything written to standard output
  std::string err;     // everything written to standard error
  int exit_code = -1;  // -1 when it did not exit normally
  bool timed_out = false;
  double seconds = 0;  // wall time until it ended
};

struct ProgramOptions {
  std::vector<std::string> unset_env;  // variables removed from the child's environment
  std::string directory;               // working directory; empty: the test's own
  double timeout_seconds = 60;
  std::string stdout_file;    // standard output goes to this file (opened for writing) instead
  bool close_stdout = false;  // the program starts with standard output closed
};

// Runs `program` with `args` (program name not included). Never leaves the child behind.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const ProgramOptions& options = {});
