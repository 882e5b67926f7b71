// The handler only stores the signal number and writes one byte to a pipe; the waiting run polls
// the pipe's read end, so a signal that comes just before the wait begins still ends it. A repeat
// within a moment of the first is the same stop sent twice (timeout(1) signals its child and
// then its process group); a later one only kills the command's tree at once.
#include "recorder/stop_signals.h"

#include <errno.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include "frame/process_end_decision.h"
#include "frame/wake_pipe.h"
#include "recorder/command_tree.h"

namespace {

// Repeats closer than this to the first signal are that signal again, from another sender.
constexpr long same_stop_nanoseconds = 250L * 1000 * 1000;

volatile sig_atomic_t received_signal = 0;
timespec first_signal_at{};  // monotonic; written only by the handler, before received_signal
WakePipe console_wake;

bool within_same_stop(const timespec& now) {
  const long long passed =
      static_cast<long long>(now.tv_sec - first_signal_at.tv_sec) * 1000000000LL +
      (now.tv_nsec - first_signal_at.tv_nsec);
  return passed < same_stop_nanoseconds;
}

extern "C" void on_console_stop_signal(int signal_number) {
  const int saved_errno = errno;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);  // async-signal-safe
  if (received_signal != 0) {
    // Asked again later: the user will not wait for the grace. The run still ends in order, so
    // that the report, the saved files and the log rows of what was recorded are all written.
    if (!within_same_stop(now)) kill_command_tree_now();  // async-signal-safe
  } else {
    first_signal_at = now;
    received_signal = signal_number;
    mark_process_end();  // async-signal-safe; no command is started after this
    notify_wake_pipe(console_wake);  // async-signal-safe
  }
  errno = saved_errno;
}

}  // namespace

bool install_console_stop_handlers() {
  if (console_wake.read_end < 0 && !open_wake_pipe(console_wake)) return false;
  struct sigaction action {};
  action.sa_handler = on_console_stop_signal;
  // Restarted calls: a signal during the final report must not make its write fail.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  const int stop_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  for (int signal_number : stop_signals) sigaddset(&action.sa_mask, signal_number);
  for (int signal_number : stop_signals) {
    struct sigaction before {};
    if (sigaction(signal_number, nullptr, &before) != 0) return false;
    // A signal the caller has us ignore (a background job of a shell, nohup) stays ignored.
    if (before.sa_handler == SIG_IGN) continue;
    if (sigaction(signal_number, &action, nullptr) != 0) return false;
  }
  signal(SIGPIPE, SIG_IGN);
  return true;
}

int stop_signal() { return received_signal; }

int stop_wake_fd() { return console_wake.read_end; }

void drain_stop_wake() { drain_wake_pipe(console_wake); }
