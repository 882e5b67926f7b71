/*
 * Forks and runs the callable in the child with standard error sent into a pipe. The parent
 * alternates between emptying that pipe and polling for the child's end, until the deadline
 * passes. If the pipe or the fork fails, the default outcome comes back, with exit code -1.
 */
#include "tests/support/in_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "tests/support/process_start.h"

ChildOutcome in_child(const std::function<int()>& body, double timeout_seconds) {
  ChildOutcome outcome;
  int err_pipe[2];
  if (pipe2(err_pipe, O_CLOEXEC) != 0) return outcome;
  std::fflush(nullptr);  // nothing buffered here may be written twice
  const pid_t parent = getpid();
  pid_t pid = fork_when_allowed();
  if (pid < 0) {
    close(err_pipe[0]);
    close(err_pipe[1]);
    return outcome;
  }
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before prctl took effect, and then no death signal would come; a
    // changed parent pid reveals it.
    if (getppid() != parent) _exit(127);
    dup2(err_pipe[1], 2);
    std::exit(body());
  }
  close(err_pipe[1]);
  // The read loops must stop at EAGAIN instead of blocking while the child is alive but quiet.
  fcntl(err_pipe[0], F_SETFL, O_NONBLOCK);

  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
  int status = 0;
  bool open = true;
  for (;;) {
    if (open) {
      pollfd p{err_pipe[0], POLLIN, 0};
      poll(&p, 1, 20);
      char buffer[4096];
      ssize_t n;
      while ((n = read(err_pipe[0], buffer, sizeof buffer)) > 0)
        outcome.err.append(buffer, static_cast<size_t>(n));
      if (n == 0) open = false;
    } else {
      // At end of file poll would return immediately, so a short sleep paces the loop.
      usleep(2 * 1000);
    }
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      outcome.timed_out = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
  }
  char buffer[4096];
  ssize_t n;
  while ((n = read(err_pipe[0], buffer, sizeof buffer)) > 0)
    outcome.err.append(buffer, static_cast<size_t>(n));
  close(err_pipe[0]);
  if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  return outcome;
}
