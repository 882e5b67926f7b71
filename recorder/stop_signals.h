// SIGINT, SIGTERM, SIGHUP (the terminal closed) and SIGQUIT in the console and scripted modes.
// The first one asks the recording run to stop: the sampling ends at once, also in the middle of
// a long interval, the started command's tree is stopped as at a normal end, the report of the
// samples taken so far is printed, and the program then ends with 128 + the signal number; a
// command not started yet is never started (recorder/command_start.h). A repeat within a quarter
// of a second is the same stop (a parent and then its process group sent it); a later one kills
// the command's tree at once instead of after its grace. No repeat ends the program before the
// report, the saved files and the log are written.
//
// SIGPIPE is ignored there, so that a closed output pipe shows as a failed write and the run can
// still end in order (stop the command, write its log rows) before it ends as SIGPIPE would.
//
// Only the entry installs the handlers, and only for a console or scripted run. A run made
// without them (the window's) is stopped by its caller instead: stop_signal() stays 0.
#pragma once

// Installs the handlers and the pipe that wakes a waiting run. False when either fails; the
// signals then keep their default action.
bool install_console_stop_handlers();

// The first stop signal received, or 0.
int stop_signal();

// The read end of the pipe a stop signal writes a byte to, for a run's wait to poll; -1 before
// the handlers are installed.
int stop_wake_fd();

// Reads what is in that pipe.
void drain_stop_wake();
