// The console front end's pass over a recording run's arguments: it answers --help, -h and
// --version, refuses the window options (a console run has no window), keeps the console CSV
// log (--logging), checks --interval, takes --verbose and --quiet, and hands everything else on.
#pragma once

#include <string>
#include <vector>

#include "recorder/run_result.h"

// True: stop, `result` holds the help or version text or one error line (exit code 2).
// False: go on; `args` then holds only what is handed on to the recorder, the two-token form of
// --interval included.
bool parse_console_options(std::vector<std::string>& args, RunResult& result);

// The same, and `verbosity` gets what --verbose (1) and --quiet (-1) said, the last one given
// winning; 0 when neither was given.
bool parse_console_options(std::vector<std::string>& args, RunResult& result, int& verbosity);
