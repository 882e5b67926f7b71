/*
 * Blocks three signals and later restores the saved mask whole, so nested holds release them only
 * with the outermost.
 */
#include "frame/stop_signal_hold.h"

#include <pthread.h>

StopSignalHold::StopSignalHold() {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop_signals, &previous);
}

StopSignalHold::~StopSignalHold() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
