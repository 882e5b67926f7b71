// Starting a recording's command: the command tree begun and the shell forked as one step that
// an ending process either waits for or prevents (frame/process_end_decision.h). A stop that
// races the start then never leaves the command running: started first, it is in the tree the
// ending stops; decided first, nothing is started.
#pragma once

#include <string>

#include "recorder/shell_command.h"

enum class CommandStart {
  Started,     // the shell runs, in the command tree
  Refused,     // the process is ending: nothing was started
  ForkFailed,  // errno says why; the tree is ended again
};

CommandStart start_command_in_tree(const std::string& command, ShellCommand& shell);

// The line of a run whose command was refused.
constexpr const char command_refused_line[] =
    "sparkrec: the program is ending: the command was not started";
