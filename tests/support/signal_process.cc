/*
 * Guards kill so that only a positive pid reaches it.
 */
#include "tests/support/signal_process.h"

#include <signal.h>

#include <cerrno>

int signal_process(pid_t pid, int signal_number) {
  if (pid <= 0) {
    errno = ESRCH;
    return -1;
  }
  return kill(pid, signal_number);
}
