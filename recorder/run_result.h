// The outcome of one recorder action: report text for standard output, diagnostic lines for
// standard error and the exit code the action asks for. Built by the recording run and the
// example recording, printed by the console front end and shown by the window.
#pragma once

#include <string>
#include <vector>

struct RunResult {
  std::string text;                // report text; every piece appended ends with "\n"
  std::vector<std::string> lines;  // diagnostics, each without its newline
  int exit_code = 0;

  // text to stdout in one write, then each line with "\n" to stderr; both flushed.
  void print() const;
};
