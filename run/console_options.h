// The console front end's pass over a recording run's arguments: it answers --help, -h and
// --version, refuses the window options (a console run has no window), keeps the console CSV
// log (--logging), checks --interval, takes --verbose and --quiet, and hands everything else on.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "recorder/run_result.h"

// True: stop, `result` holds the help or version text or one error line (exit code 2).
// False: go on; `args` then holds only what is handed on to the recorder, the two-token form of
// --interval included.
bool parse_console_options(std::vector<std::string>& args, RunResult& result);

// What the pass read for the recorder, the last one given winning each time.
struct ConsolePass {
  int verbosity = 0;  // 1 --verbose, -1 --quiet, 0 neither
  // The value of the last two-token --interval, whose pair is handed on: the recorder's period.
  std::optional<double> sample_interval;
};

// The same, and `pass` gets what was read for the recorder.
bool parse_console_options(std::vector<std::string>& args, RunResult& result, ConsolePass& pass);
