// The command a recording run starts and follows: "/bin/sh -c COMMAND" in a child process, and
// its end, which never waits forever on a command that ignores SIGTERM.
#pragma once

#include <sys/types.h>

#include <string>

// How long a command gets to end after SIGTERM before it is killed.
constexpr double shell_command_grace_seconds = 2.0;

// Forks and runs the command; the child's pid, or -1 with errno set when fork failed.
pid_t start_shell_command(const std::string& command);

// True when the child has ended and is now reaped (or is no child of ours any more).
bool shell_command_ended(pid_t child);

// Ends a child that is still running: SIGTERM to the shell only, up to the grace period for it
// to go, then SIGKILL. The child is always reaped on return.
void stop_shell_command(pid_t child);
