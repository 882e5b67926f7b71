// The handler only stores the signal number and writes one byte to a pipe; the waiting run polls
// the pipe's read end, so a signal that comes just before the wait begins still ends it.
#include "recorder/stop_signals.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include "frame/process_end_decision.h"
#include "frame/wake_pipe.h"
#include "recorder/command_tree.h"
#include "recorder/progress_line.h"

namespace {

volatile sig_atomic_t received_signal = 0;
ProgressLine* volatile erasable_line = nullptr;
const char* volatile removable_file = nullptr;
WakePipe console_wake;

extern "C" void on_console_stop_signal(int signal_number) {
  const int saved_errno = errno;
  if (received_signal != 0) {
    // Asked again while stopping: end now, the default way, and take the command along.
    kill_command_tree_now();                                // async-signal-safe
    if (ProgressLine* line = erasable_line) line->clear();  // async-signal-safe
    if (const char* path = removable_file) unlink(path);    // async-signal-safe
    signal(signal_number, SIG_DFL);
    raise(signal_number);  // delivered as soon as this handler returns
  } else {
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

void set_erasable_progress_line(ProgressLine* line) { erasable_line = line; }

void set_removable_file(const char* path) { removable_file = path; }

int stop_wake_fd() { return console_wake.read_end; }

void drain_stop_wake() { drain_wake_pipe(console_wake); }
