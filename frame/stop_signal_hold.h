// Holds SIGINT, SIGTERM and SIGHUP back while the window mode sets up what their handler needs:
// the wake pipe, the event log, the handler itself. A signal that comes meanwhile waits and reaches the
// handler on release, instead of ending the process by its default action with a log that has
// its header but will never get its shutdown row.
#pragma once

#include <signal.h>

struct StopSignalHold {
  sigset_t previous;  // the calling thread's mask before the hold, restored on release

  // Blocks the three signals on the calling thread (threads started meanwhile inherit the block).
  StopSignalHold();
  // Restores the mask; a signal held meanwhile is delivered now, before this returns.
  ~StopSignalHold();

  StopSignalHold(const StopSignalHold&) = delete;
  StopSignalHold& operator=(const StopSignalHold&) = delete;
};
