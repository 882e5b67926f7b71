/*
 * Opens a terminal pair in raw mode and reads its master end with time-outs, gathering text in a
 * buffer the caller keeps between calls. read_through cuts that buffer after a given string and
 * leaves the rest for the next call; drain_with_marker builds on it.
 */
#include "tests/support/pseudo_terminal.h"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <utility>

Pty::Pty(int columns) {
  winsize size = {};
  size.ws_row = 24;
  size.ws_col = static_cast<unsigned short>(columns);
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    master = slave = -1;
    return;
  }
  termios modes;
  tcgetattr(slave, &modes);
  cfmakeraw(&modes);
  // cfmakeraw leaves TOSTOP alone; with it set, a background process group writing to its
  // controlling terminal would get SIGTTOU.
  modes.c_lflag &= ~TOSTOP;
  tcsetattr(slave, TCSANOW, &modes);
}

Pty::~Pty() {
  if (master >= 0) close(master);
  if (slave >= 0) close(slave);
}

void Pty::resize(int columns) {
  winsize size = {};
  size.ws_row = 24;
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master, TIOCSWINSZ, &size);
}

pid_t Pty::fork_session() {
  const pid_t pid = fork();
  // setsid comes first because only a session leader can take a controlling terminal. _exit skips
  // the exit handlers and stdio buffers inherited from the parent.
  if (pid == 0 && (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0)) _exit(2);
  return pid;
}

bool read_available(int fd, std::string& got, int timeout_ms) {
  pollfd ready = {fd, POLLIN, 0};
  if (poll(&ready, 1, timeout_ms) <= 0) return false;
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n <= 0) return false;
  got.append(buffer, static_cast<size_t>(n));
  return true;
}

bool Pty::read_some(std::string& got, int timeout_ms) {
  return read_available(master, got, timeout_ms);
}

std::string Pty::read_through(const std::string& end, std::string& got) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The buffer is searched before reading, so text left by an earlier call can satisfy this one.
  while (got.find(end) == std::string::npos && std::chrono::steady_clock::now() < deadline)
    read_some(got, 100);
  const size_t at = got.find(end);
  if (at == std::string::npos) return std::exchange(got, std::string());
  std::string head = got.substr(0, at + end.size());
  // With `end` "b" and `got` "abc", "ab" is returned and "c" stays.
  got.erase(0, at + end.size());
  return head;
}

std::string Pty::drain_with_marker() {
  static const std::string marker = "<end of test output>";
  if (write(slave, marker.data(), marker.size()) != static_cast<ssize_t>(marker.size()))
    return "marker not written";
  std::string got;
  std::string all = read_through(marker, got);
  return all.size() >= marker.size() ? all.substr(0, all.size() - marker.size()) : all;
}
