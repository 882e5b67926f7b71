/*
 * Forks and execs Xvfb, then waits on a pipe until the server has written its display number and
 * an LF. The pipe also shows failure: when the child ends early, its write end closes and the read
 * returns 0. stop() resets `pid`, so the error path of start() and the destructor can both call
 * it.
 */
#include "tests/support/xvfb_server.h"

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
#include <thread>

#include "tests/support/process_start.h"
#include "tests/support/wait_until.h"

bool XvfbServer::start(std::string& error) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = "pipe failed";
    return false;
  }
  const pid_t parent = getpid();
  owner = parent;
  pid = fork_when_allowed();
  if (pid < 0) {
    error = std::string("fork failed: ") + std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    // A crashed test must not leave its server running.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have died before prctl took effect, and then no signal would come; a changed
    // parent pid shows that.
    if (getppid() != parent) _exit(127);
    int ready_fd = dup(fds[1]);  // without close-on-exec
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    std::string fd_text = std::to_string(ready_fd);
    std::string screen = "1280x1024x" + std::to_string(depth);
    execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", screen.c_str(),
          "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
    // Reached when execl fails; _exit skips the exit handlers and static destructors inherited
    // from the test process.
    _exit(127);
  }
  // With this end still open here, the read would not see end of file when the child dies, and the
  // wait would last the full 60 seconds.
  close(fds[1]);

  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The number may arrive in pieces, so the LF marks it complete: "1", then "2" and LF, gives
  // ":12".
  while (number.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buffer[32];
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (number.empty() || number.find('\n') == std::string::npos) {
    error = "Xvfb did not report a display";
    stop();
    return false;
  }
  number.erase(number.find('\n'));
  display_name = ":" + number;
  return true;
}

void XvfbServer::stop() {
  if (pid <= 0 || getpid() != owner) return;
  kill(pid, SIGTERM);
  int status = 0;
  bool reaped = wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 20.0);
  if (!reaped) {
    // SIGKILL cannot be caught or ignored, so the wait that follows may block.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  pid = -1;
}
