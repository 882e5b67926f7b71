// The command a recording run starts and follows: "/bin/sh -c COMMAND" in a child process. The
// start returns once the shell runs (its exec done), so that the first sample is the shell's and
// not the forked copy of this program; the end of the whole tree is command_tree.h's.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>

#include "recorder/recording.h"

// How long a command gets to end after SIGTERM before it is killed.
constexpr double shell_command_grace_seconds = 2.0;

struct ShellCommand {
  pid_t pid = 0;     // the shell
  int end_fd = -1;   // a pidfd of the shell, readable once it has ended; -1 where there is none
  bool reaped = false;
  CommandEnd end;    // once reaped or checked at the end of sampling
  rusage usage{};    // once reaped: the shell's CPU time and that of what it waited for
  long long reaped_cpu_ns = -1;  // the same in nanoseconds, once reaped here
  long long ended_own_ns = -1;   // its own CPU time as it ended (its zombie's), where read
  // The resident set of the fork's copy of this program before the exec (kB), 0 where unknown:
  // the shell's ru_maxrss counts that copy too, so a peak no higher may be the copy's.
  long forked_copy_kb = 0;
};

// Forks and runs the command in the command tree (begin_command_tree first). False with errno set
// when fork failed.
bool start_shell_command(const std::string& command, ShellCommand& shell);

// True when the shell has ended; it is then reaped and `shell.end` says how.
bool shell_command_ended(ShellCommand& shell);

// Closes the pidfd.
void close_shell_command(ShellCommand& shell);
