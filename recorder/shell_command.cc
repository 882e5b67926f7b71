#include "recorder/shell_command.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

pid_t start_shell_command(const std::string& command) {
  const char* text = command.c_str();
  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls here: the parent may have other threads.
    execl("/bin/sh", "sh", "-c", text, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

bool shell_command_ended(pid_t child) {
  int status = 0;
  // -1 means it is not our child to wait for (already reaped, or SIGCHLD is ignored).
  return waitpid(child, &status, WNOHANG) != 0;
}

static double monotonic_seconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

void stop_shell_command(pid_t child) {
  if (shell_command_ended(child)) return;
  kill(child, SIGTERM);
  double deadline = monotonic_seconds() + shell_command_grace_seconds;
  const timespec pause = {0, 10 * 1000 * 1000};
  while (monotonic_seconds() < deadline) {
    if (shell_command_ended(child)) return;
    nanosleep(&pause, nullptr);
  }
  if (shell_command_ended(child)) return;
  kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}
