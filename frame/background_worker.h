// The window mode's background thread: a "sample" row of process counts in the event log at start
// and every --interval, the --screenshot two seconds after start, and the orderly end of the
// process on SIGINT, SIGTERM or SIGHUP. The signal handler only raises stop_requested and writes a byte to
// wake_pipe; the worker notices, writes the log's shutdown row and ends the process.
//
// The process ends in end_process, whoever ends it: the worker, or the main thread when the
// window is closed while the worker runs. The first caller decides the exit status; a later one
// waits for the end. Neither closes the display, so no thread is ever left with a closed one.
#pragma once

#include <X11/Xlib.h>

#include <atomic>

#include "frame/common_options.h"
#include "frame/wake_pipe.h"

// Set to 1 by on_stop_signal. Lock-free, so a signal handler may write it.
extern std::atomic<int> stop_requested;
static_assert(std::atomic<int>::is_always_lock_free);

// The worker polls the read end; the signal handler writes to the write end. Without a pipe
// (none made yet, or pipe2 failed) the worker sees a stop at the end of its wait.
extern WakePipe wake_pipe;

// Makes wake_pipe, close-on-exec and non-blocking at both ends. False (both ends -1) on failure.
bool create_wake_pipe();

// For SIGINT, SIGTERM and SIGHUP: raises stop_requested and writes one byte to wake_pipe. Only
// async-signal-safe calls; errno is left as it was.
void on_stop_signal(int signal_number);

// Installs on_stop_signal for SIGTERM, SIGINT and SIGHUP; a SIGHUP ignored by whoever started the
// program (nohup) is left ignored.
void install_stop_signal_handlers();

// The thread body: never returns, it ends the process (status 0 after a stop signal or a written
// screenshot, 1 after a failed screenshot). Reads the screenshot path, logging path, interval and
// verbosity of `options`; `display` is touched only for the screenshot, under XLockDisplay.
[[noreturn]] void background_worker(Display* display, Window window, CommonOptions options);

// The worker's loop up to the point where the process is to end: returns that exit status.
// background_worker is end_process of it; tests run it on a thread of their own.
int run_background_worker(Display* display, Window window, const CommonOptions& options);

// Decides the end (frame/process_end_decision.h: no command starts from then on), stops what was
// started (before_process_end), writes the event log's shutdown row, flushes standard output and
// ends the process at once with `status`, without the exit-time actions or static destructors,
// which would otherwise run while another thread may still use what they destroy. A second
// caller never returns either.
[[noreturn]] void end_process(int status);

// Run by end_process first, before the log's shutdown row: the recorder stops a command it
// started there, so that nothing it started outlives the window. Set once at start-up, possibly
// after the worker has started: atomic.
extern std::atomic<void (*)()> before_process_end;

// Claims the end of the process for the calling thread: true for the first caller only. The
// screenshot claims it while it still holds the display lock, as soon as it has the pixels, so
// that neither a window closed meanwhile nor a connection lost while the file is written can
// replace the screenshot's status with its own.
bool claim_process_end();

// Gives the claim back, for a process that goes on after run_background_worker returned instead
// of ending (a test that ran the worker on a thread of its own).
void release_process_end_claim();
