// The handler only stores the signal number and writes one byte to a pipe; the waiting run polls
// the pipe's read end, so a signal that comes just before the wait begins still ends it.
#include "recorder/stop_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <initializer_list>
#include <limits>

#include "recorder/progress_line.h"

namespace {

volatile sig_atomic_t received_signal = 0;
volatile sig_atomic_t stoppable_child = 0;
ProgressLine* volatile erasable_line = nullptr;
int wake_read = -1;
int wake_write = -1;

extern "C" void on_stop_signal(int signal_number) {
  const int saved_errno = errno;
  if (received_signal != 0) {
    // Asked again while stopping: end now, the default way, and take the command along.
    if (stoppable_child > 0) kill(static_cast<pid_t>(stoppable_child), SIGKILL);
    if (ProgressLine* line = erasable_line) line->clear();  // async-signal-safe
    signal(signal_number, SIG_DFL);
    raise(signal_number);  // delivered as soon as this handler returns
  } else {
    received_signal = signal_number;
    if (wake_write >= 0) {
      const char byte = 1;
      ssize_t ignored = write(wake_write, &byte, 1);  // a full pipe wakes the run as well
      (void)ignored;
    }
  }
  errno = saved_errno;
}

timespec monotonic_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

// a - b, or {0, 0} when b is not before a.
timespec until(const timespec& a, const timespec& b) {
  timespec left{a.tv_sec - b.tv_sec, a.tv_nsec - b.tv_nsec};
  if (left.tv_nsec < 0) {
    left.tv_nsec += 1000000000L;
    --left.tv_sec;
  }
  if (left.tv_sec < 0) return {0, 0};
  return left;
}

void drain_wake_pipe() {
  char buffer[64];
  while (read(wake_read, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

bool install_console_stop_handlers() {
  if (wake_read < 0) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    wake_read = fds[0];
    wake_write = fds[1];
  }
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  // Restarted calls: a signal during the final report must not make its write fail.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  for (int signal_number : {SIGINT, SIGTERM}) {
    struct sigaction before {};
    if (sigaction(signal_number, nullptr, &before) != 0) return false;
    // A signal the caller has us ignore (a background job of a shell, nohup) stays ignored.
    if (before.sa_handler == SIG_IGN) continue;
    if (sigaction(signal_number, &action, nullptr) != 0) return false;
  }
  return true;
}

int stop_signal() { return received_signal; }

void set_stoppable_child(pid_t child) { stoppable_child = static_cast<sig_atomic_t>(child); }

void set_erasable_progress_line(ProgressLine* line) { erasable_line = line; }

bool wait_unless_stopped(const timespec& span) {
  if (wake_read < 0) {
    // No handlers: the plain sleep; an interrupted sleep is not resumed.
    nanosleep(&span, nullptr);
    return false;
  }
  timespec deadline = monotonic_now();
  const time_t longest = std::numeric_limits<time_t>::max();
  if (span.tv_sec > longest - deadline.tv_sec - 1) {
    deadline = {longest, 0};  // an interval that never ends
  } else {
    deadline.tv_sec += span.tv_sec;
    deadline.tv_nsec += span.tv_nsec;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_nsec -= 1000000000L;
      ++deadline.tv_sec;
    }
  }
  for (;;) {
    if (received_signal != 0) return true;
    const timespec left = until(deadline, monotonic_now());
    if (left.tv_sec == 0 && left.tv_nsec == 0) return false;
    pollfd wake{wake_read, POLLIN, 0};
    // A byte without a signal number here came from a started command in the moment between
    // its fork and its exec: it is drained and the wait goes on.
    if (ppoll(&wake, 1, &left, nullptr) > 0) drain_wake_pipe();
  }
}
