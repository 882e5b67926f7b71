// Starting a process on a loaded machine. fork and posix_spawn are refused (EAGAIN) while the
// system or the user is at a process limit, which a machine shared with other work reaches for a
// moment; a test that starts a process tries again for up to a second before it gives up, so it
// fails for its own reasons, not for the machine's.
#pragma once

#include <spawn.h>
#include <sys/types.h>

constexpr double refused_start_patience_seconds = 1.0;

// fork(), tried again while it is refused; -1 with errno set when it still is after a second.
pid_t fork_when_allowed();

// posix_spawn(), tried again in the same way; its error number (0 when the program started).
int posix_spawn_when_allowed(pid_t* pid, const char* path,
                             const posix_spawn_file_actions_t* actions,
                             const posix_spawnattr_t* attributes, char* const argv[],
                             char* const envp[]);
