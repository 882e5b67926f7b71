// Input as a user gives it: xdotool sends pointer and key events through the server's XTEST
// extension, to the display named in DISPLAY. Keys go to the window under the pointer (the
// server's focus is PointerRoot and there is no window manager), so move the pointer first.
#pragma once

#include <string>
#include <vector>

#include "tests/support/run_program.h"

// Runs one xdotool command line, such as {"mousemove", "--window", id, "10", "20", "click",
// "1"}; returns its standard error, empty on success.
inline std::string xdotool(const std::vector<std::string>& args) {
  ProgramRun run = run_program("/usr/bin/xdotool", args);
  if (run.exit_code == 0) return {};
  return "xdotool failed (" + std::to_string(run.exit_code) + "): " + run.err;
}
