/*
 * Wraps fork and posix_spawn in one retry loop that repeats only on EAGAIN, every 10 ms until the
 * deadline; other results return at once.
 */
#include "tests/support/process_start.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace {

// Calls start() until it is not refused or the patience is spent; start returns 0 or an errno.
template <typename Start>
int until_allowed(Start start) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration<double>(refused_start_patience_seconds);
  for (;;) {
    const int error = start();
    // The deadline is tested after the attempt, so start runs at least once.
    if (error != EAGAIN || std::chrono::steady_clock::now() >= deadline) return error;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

pid_t fork_when_allowed() {
  pid_t pid = -1;
  // In the child the lambda yields 0, so it leaves the loop immediately.
  const int error = until_allowed([&] {
    pid = fork();
    return pid < 0 ? errno : 0;
  });
  // Clock and sleep calls may have changed errno since the fork failed.
  if (pid < 0) errno = error;
  return pid;
}

int posix_spawn_when_allowed(pid_t* pid, const char* path,
                             const posix_spawn_file_actions_t* actions,
                             const posix_spawnattr_t* attributes, char* const argv[],
                             char* const envp[]) {
  return until_allowed([&] { return posix_spawn(pid, path, actions, attributes, argv, envp); });
}
