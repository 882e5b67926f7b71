// Programs that read back what sparkrec writes with a real parser or renderer (python3's json,
// csv and xml modules, rsvg-convert). A test that needs one and finds none skips.
#pragma once

#include <string>
#include <vector>

#include "tests/support/run_program.h"

// The program's path from PATH (or /usr/bin), empty when there is none.
std::string find_tool(const std::string& name);

// python3 -c SCRIPT ARGS...; the ProgramRun's exit_code is -1 without python3.
ProgramRun run_python(const std::string& script, const std::vector<std::string>& args);
