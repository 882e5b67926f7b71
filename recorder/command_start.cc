/*
 * Begins the command tree before forking the shell, because children that already exist at that
 * moment are excluded from the tree.
 */
#include "recorder/command_start.h"

#include <cerrno>

#include "frame/process_end_decision.h"
#include "recorder/command_tree.h"

CommandStart start_command_in_tree(const std::string& command, ShellCommand& shell) {
  const CommandStartPermit permit;
  if (!permit.granted) return CommandStart::Refused;
  begin_command_tree();
  if (!start_shell_command(command, shell)) {
    // end_command_tree makes system calls that may overwrite errno.
    const int fork_errno = errno;
    end_command_tree();
    errno = fork_errno;
    return CommandStart::ForkFailed;
  }
  return CommandStart::Started;
}
