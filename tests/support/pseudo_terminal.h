// A pseudo-terminal for the tests of what the program draws on a terminal. The program side,
// `slave`, passes bytes through untouched (raw mode, no output processing), so the test reads
// from `master` exactly what was written.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>

// Skips the test, saying why, on a machine that gave it no pseudo-terminal: that is no fault of
// the program's.
#define SKIP_WITHOUT_PTY(pty) \
  if ((pty).slave < 0) GTEST_SKIP() << "no pseudo-terminal"

// Appends what `fd` has to read within `timeout_ms`; false when nothing came.
bool read_available(int fd, std::string& got, int timeout_ms);

struct Pty {
  int master = -1;
  int slave = -1;  // -1 too when the pseudo-terminal could not be opened

  explicit Pty(int columns);
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // Sets the width the program side reads with TIOCGWINSZ.
  void resize(int columns);

  // Forks a child that leads a session of its own with this terminal as its controlling
  // terminal, as a shell started on it does; returns what fork() returns. A child that cannot
  // take the terminal ends at once with status 2.
  pid_t fork_session();

  // Appends what is there to read within `timeout_ms`; false when nothing came.
  bool read_some(std::string& got, int timeout_ms);

  // Everything up to and including the first `end` that arrives within 30 seconds, taken from
  // the front of `got` (which collects what was read); all of `got` when `end` never came.
  std::string read_through(const std::string& end, std::string& got);

  // Writes a marker on the program side and returns everything written before it.
  std::string drain_with_marker();
};
