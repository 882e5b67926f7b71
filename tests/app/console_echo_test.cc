#include "app/console_echo.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/wait_until.h"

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
  drain_console_echo();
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
// Ends with 0 when SIGPIPE is still blocked and none is pending here: the writes were made and
// met the missing reader elsewhere.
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
  drain_console_echo();
  sigset_t mask, pending;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  sigpending(&pending);
  std::_Exit(sigismember(&mask, SIGPIPE) && !sigismember(&pending, SIGPIPE) ? 0 : 1);
}

TEST(ConsoleEcho, SigpipeHeldBackByTheCallerStaysHeldBack) {
  EXPECT_EXIT(echo_with_sigpipe_blocked(), testing::ExitedWithCode(0), "");
}

// A child echoes 3 MB in pieces of 64 kB onto a standard output and error that nobody reads
// yet; every echo returns at once (the child says so when all have). Then the test reads both:
// what reached standard output, with what the one line on standard error counts as dropped, is
// everything echoed, and that line comes last, once the reader has caught up.
TEST(ConsoleEcho, AStalledReaderCostsTheEchoNotTheCaller) {
  constexpr int pieces = 48;
  constexpr size_t piece = 64 * 1024;
  int out[2], err[2], queued[2], release[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  ASSERT_EQ(pipe(queued), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {out[0], out[1], err[0], err[1], queued[0], release[1]}) close(fd);
    RunResult result;
    result.text = std::string(piece - 1, 'x') + "\n";
    for (int i = 0; i < pieces; ++i) echo_on_console(result);
    if (write(queued[1], "q", 1) != 1) std::_Exit(10);
    char byte = 0;
    while (read(release[0], &byte, 1) > 0) {
    }
    std::_Exit(0);
  }
  for (int fd : {out[1], err[1], queued[1], release[0]}) close(fd);
  pollfd said{queued[0], POLLIN, 0};
  // Generous: the echoes only queue, but the machine is shared.
  ASSERT_EQ(poll(&said, 1, 30000), 1) << "an echo waited for the reader";
  std::string stdout_text, stderr_text;
  const bool caught_up = wait_until([&] {
    char buffer[65536];
    pollfd streams[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    if (poll(streams, 2, 10) > 0) {
      for (int i = 0; i < 2; ++i) {
        if ((streams[i].revents & POLLIN) == 0) continue;
        const ssize_t n = read(streams[i].fd, buffer, sizeof buffer);
        if (n > 0) (i == 0 ? stdout_text : stderr_text).append(buffer, static_cast<size_t>(n));
      }
    }
    return stderr_text.ends_with("(nobody was reading)\n");
  });
  close(release[1]);
  int status = -1;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  for (int fd : {out[0], err[0], queued[0]}) close(fd);
  ASSERT_TRUE(caught_up) << stdout_text.size() << " bytes read, stderr: " << stderr_text;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  unsigned long long dropped = 0;
  ASSERT_EQ(std::sscanf(stderr_text.c_str(), "sparkrec: %llu bytes", &dropped), 1) << stderr_text;
  EXPECT_EQ(stderr_text, dropped_echo_line(dropped) + "\n");
  EXPECT_GT(dropped, 0u);
  EXPECT_EQ(stdout_text.size() % piece, 0u) << "a piece was cut";
  EXPECT_EQ(stdout_text.size() + dropped, pieces * piece);
}

}  // namespace
