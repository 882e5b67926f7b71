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
  // With --until-exit --cmd, what the program ends with when nothing of its own failed (a
  // wrapper's status): the command's exit status, 128 + the signal that ended it, or 124 when
  // the --samples bound stopped it. -1 otherwise.
  int command_status = -1;

  // text to stdout in one write, then each line with "\n" to stderr; both flushed. False when
  // the text did not reach standard output (a full disk, a closed stream): the last line on
  // standard error then says so, "sparkrec: write error: REASON".
  bool print() const;
};

// True once a print found standard output to be a pipe nobody reads any more (EPIPE, with
// SIGPIPE ignored). That is no error to report: the program ends as SIGPIPE would have ended it.
bool standard_output_pipe_closed();

// Flushes standard output: 0 when everything written to it so far has reached it, else the
// system's reason.
int flush_standard_output();

// "sparkrec: write error: REASON\n" on standard error.
void report_write_error(int error_number);
