#include "app/console_echo.h"

#include <pthread.h>
#include <signal.h>

#include <ctime>

void echo_on_console(const RunResult& result) {
  sigset_t pipe_signal, previous;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  // A write to a pipe without a reader raises SIGPIPE on the writing thread, so blocking it here
  // is enough; no handler is touched and children started later inherit nothing of this.
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  result.print();
  if (sigismember(&previous, SIGPIPE)) return;  // held back by the caller already: leave it
  const timespec no_wait{0, 0};
  while (sigtimedwait(&pipe_signal, nullptr, &no_wait) == SIGPIPE) {
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}
