/*
 * Runs a program with its output captured through two non-blocking pipes. start forks and executes
 * it, and wait_exit then alternates running, which checks for the end, with pump, which empties
 * the pipes into out and err. The pid is the shared state: it is positive while a child is
 * unreaped and goes back to -1 once it has been waited for.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "tests/support/process_start.h"

bool ChildProcess::start(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& set,
                         const std::vector<std::string>& unset) {
  start_error.clear();
  int out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the pipe ends out of executed programs; the copies dup2 makes on 1 and 2
  // lack the flag and stay open.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    start_error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    start_error = std::string("pipe: ") + std::strerror(errno);
    close(out_pipe[0]);
    close(out_pipe[1]);
    return false;
  }
  // Everything the child needs is prepared before fork.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t parent = getpid();

  term_signal = 0;
  pid = fork_when_allowed();
  if (pid < 0) {
    start_error = std::string("fork: ") + std::strerror(errno) + " (still after " +
                  std::to_string(refused_start_patience_seconds) + " s)";
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    return false;
  }
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would come, so the changed
    // parent pid is checked afterwards.
    if (getppid() != parent) _exit(127);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    // Whatever the test runner ignores or blocks, the program starts with the defaults.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    // Ignored signals and the signal mask survive execv, hence the resets before it.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const auto& [name, value] : set) setenv(name.c_str(), value.c_str(), 1);
    for (const std::string& name : unset) unsetenv(name.c_str());
    // execv does not search PATH, so argv[0] must be a path. A failed exec shows up as exit code
    // 127, not as start returning false.
    execv(args[0], args.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  out_fd = out_pipe[0];
  err_fd = err_pipe[0];
  // Lets pump read until nothing is left without blocking; the child's write ends are separate and
  // still block.
  fcntl(out_fd, F_SETFL, O_NONBLOCK);
  fcntl(err_fd, F_SETFL, O_NONBLOCK);
  return true;
}

void ChildProcess::pump(int timeout_ms) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  if (poll(fds, 2, timeout_ms) <= 0) return;
  char buffer[4096];
  for (auto [fd, text] : {std::pair{out_fd, &out}, std::pair{err_fd, &err}}) {
    if (fd < 0) continue;
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text->append(buffer, static_cast<size_t>(n));
  }
}

bool ChildProcess::running() {
  if (pid <= 0) return false;
  if (out_fd >= 0) pump(0);
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) != pid) return true;
  exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  term_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  // Once reaped, the pid may be reused, so kill_and_reap must no longer signal it.
  pid = -1;
  // The pipes may still hold the last output.
  pump(0);
  close_pipes();
  return false;
}

bool ChildProcess::wait_exit(double timeout_seconds) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Waits up to 10 ms for output, and draining it keeps a talkative child from blocking on a
    // full pipe.
    pump(10);
  }
  return true;
}

void ChildProcess::close_pipes() {
  if (out_fd >= 0) close(out_fd);
  if (err_fd >= 0) close(err_fd);
  out_fd = err_fd = -1;
}

void ChildProcess::kill_and_reap() {
  if (pid > 0) {
    kill(pid, SIGKILL);
    int status = 0;
    // SIGKILL cannot be caught, so this wait needs no time-out.
    waitpid(pid, &status, 0);
    pid = -1;
  }
  close_pipes();
}

ChildProcess::~ChildProcess() { kill_and_reap(); }
