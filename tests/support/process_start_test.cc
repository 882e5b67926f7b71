// A refused start is tried again: under a process limit that is reached, fork_when_allowed
// succeeds once a slot frees within the second, and gives up with EAGAIN when none does.
#include "tests/support/process_start.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/support/in_child.h"

namespace {

// In a child: as a user id nobody else runs as, whose process limit is `limit` processes.
// RLIMIT_NPROC holds only for a user without privileges, hence root to become one.
// Only the soft limit is lowered, so that it can be raised again.
bool become_limited_user(rlim_t limit) {
  const uid_t unused = 0x7f000000u + static_cast<uid_t>(getpid());
  rlimit processes{};
  if (getrlimit(RLIMIT_NPROC, &processes) != 0) return false;
  processes.rlim_cur = limit;
  return setrlimit(RLIMIT_NPROC, &processes) == 0 && setgid(unused) == 0 && setuid(unused) == 0;
}

// The limit raised again before the child ends: LeakSanitizer needs a thread to check at exit.
int unlimited(int result) {
  rlimit processes{};
  if (getrlimit(RLIMIT_NPROC, &processes) != 0) return 20;
  processes.rlim_cur = processes.rlim_max;
  return setrlimit(RLIMIT_NPROC, &processes) == 0 ? result : 20;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(ForkWhenAllowed, WaitsForAProcessSlotToFree) {
  if (geteuid() != 0) GTEST_SKIP() << "a user of its own with a process limit needs root";
  ChildOutcome outcome = in_child([] {
    // A thread counts against the limit too: the one that reaps is started first.
    std::atomic<pid_t> holder{0};
    std::thread reaper([&holder] {
      while (holder == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (holder > 0) waitpid(holder, nullptr, 0);
    });
    int result = 0;
    if (!become_limited_user(3)) {
      result = 10;
    } else {
      // The limit's last process: it holds the slot until it is reaped, a moment from now.
      const pid_t held = fork();
      if (held == 0) _exit(0);
      if (held < 0) {
        result = 11;
      } else if (fork() >= 0 || errno != EAGAIN) {
        result = 12;  // the limit is not reached, so nothing is tried again
      }
      holder = held;
      if (result == 0) {
        const pid_t started = fork_when_allowed();
        if (started == 0) _exit(0);
        if (started < 0) std::perror("fork_when_allowed");
        result = started < 0 ? 13 : waitpid(started, nullptr, 0) == started ? 0 : 14;
      }
    }
    if (holder == 0) holder = -1;
    reaper.join();
    return unlimited(result);
  });
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
}

TEST(ForkWhenAllowed, GivesUpAfterASecondOfRefusals) {
  if (geteuid() != 0) GTEST_SKIP() << "a user of its own with a process limit needs root";
  ChildOutcome outcome = in_child([] {
    if (!become_limited_user(1)) return 10;  // only this process: every fork is refused
    const auto start = std::chrono::steady_clock::now();
    const pid_t started = fork_when_allowed();
    if (started == 0) _exit(0);
    if (started >= 0) return unlimited(11);
    if (errno != EAGAIN) return unlimited(12);
    return unlimited(seconds_since(start) >= refused_start_patience_seconds ? 0 : 13);
  });
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
}

}  // namespace
