// SIGINT and SIGTERM in the console and scripted modes. The first one asks the recording run to
// stop: the sampling ends at once, also in the middle of a long interval, the started command is
// stopped as at a normal end, the report of the samples taken so far is printed, and the program
// then ends with 128 + the signal number. A second one while stopping ends the process at once,
// with the command it started.
//
// Only the entry installs the handlers, and only for a console or scripted run. A run made
// without them (the window's) sleeps its intervals out as before: stop_signal() stays 0.
#pragma once

#include <sys/types.h>
#include <time.h>

struct ProgressLine;

// Installs the handlers and the pipe that wakes a waiting run. False when either fails; the
// signals then keep their default action.
bool install_console_stop_handlers();

// The first stop signal received, or 0.
int stop_signal();

// The command the run has started and not yet reaped (0: none): a second signal kills it before
// the process ends, so that it is not left running.
void set_stoppable_child(pid_t child);

// The progress line the run keeps on the terminal (null: none): a second signal erases it before
// the process ends, so that the terminal is not left with a half-finished run's status.
void set_erasable_progress_line(ProgressLine* line);

// Sleeps for `span`, cut short when a stop signal arrives (also one that arrived before the
// call). True when the run is to stop.
bool wait_unless_stopped(const timespec& span);
