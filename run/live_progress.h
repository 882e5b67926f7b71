// Whether recording runs keep the live progress line on standard error (progress_line.h). It is
// off until the entry turns it on for a console or scripted run, as it installs the console stop
// handlers: a run of the window never draws it, and neither does the selftest.
#pragma once

// For the runs that follow. `quiet`: the common --quiet was given, and the line stays off.
void enable_live_progress(bool quiet);

// True when a run is to draw the line; `run_quiet`: the run's own console options said --quiet.
bool live_progress_wanted(bool run_quiet);

// True when the common --quiet came with a console run, or `run_quiet` (the run's own): the run
// then also leaves out its summary of a command on standard error.
bool quiet_wanted(bool run_quiet);
