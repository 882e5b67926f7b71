#include "app/console_echo.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// In a child of the test: `stream` (1 or 2) becomes a pipe whose reader has gone, and the echo
// writes to it. The child ends with 0 when it survived with its signal mask as it was and no
// SIGPIPE left pending.
[[noreturn]] void echo_into_closed_pipe(int stream) {
  int ends[2];
  if (pipe(ends) != 0) std::_Exit(10);
  close(ends[0]);
  if (dup2(ends[1], stream) < 0) std::_Exit(11);
  RunResult result;
  result.text = "sample 1: cpu 0.0% rss 1.0 MB\n";
  result.lines = {"sparkrec: a diagnostic"};
  echo_on_console(result);
  echo_on_console(result);  // the streams are in error now; the writes still fail quietly
  sigset_t mask, pending;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  sigpending(&pending);
  std::_Exit(sigismember(&mask, SIGPIPE) ? 12 : sigismember(&pending, SIGPIPE) ? 13 : 0);
}

TEST(ConsoleEcho, StdoutWithoutReaderDoesNotEndTheProgram) {
  EXPECT_EXIT(echo_into_closed_pipe(1), testing::ExitedWithCode(0), "");
}

TEST(ConsoleEcho, StderrWithoutReaderDoesNotEndTheProgram) {
  EXPECT_EXIT(echo_into_closed_pipe(2), testing::ExitedWithCode(0), "");
}

// In a child of the test: SIGPIPE blocked first, then the echo into a pipe without reader.
// Ends with 0 when SIGPIPE is still blocked and the one the write raised is left pending for
// the caller.
[[noreturn]] void echo_with_sigpipe_blocked() {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  int ends[2];
  if (pipe(ends) != 0) std::_Exit(10);
  close(ends[0]);
  if (dup2(ends[1], 1) < 0) std::_Exit(11);
  RunResult result;
  result.text = "x\n";
  echo_on_console(result);
  sigset_t mask, pending;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  sigpending(&pending);
  std::_Exit(sigismember(&mask, SIGPIPE) && sigismember(&pending, SIGPIPE) ? 0 : 1);
}

TEST(ConsoleEcho, SigpipeHeldBackByTheCallerStaysHeldBack) {
  EXPECT_EXIT(echo_with_sigpipe_blocked(), testing::ExitedWithCode(0), "");
}

}  // namespace
