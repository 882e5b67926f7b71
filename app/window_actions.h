// The recorder's actions as the main window runs them: the example recording, a recording of
// what the four entry fields ask for (within the window's bounds), and the selftest. They run on
// the event-loop thread, which answers the window's events between samples (window_recording.h);
// each shows its result in the output panel and echoes it on the console as the console mode
// would.
#pragma once

// Shows the example recording with `status` as given, and prints it to standard output. Does not
// redraw.
void show_example_data(const char* status);

// Trims the PID, command, interval and samples fields, refuses a recording outside the window's
// bounds (interval 0.05..2 s, 1..60 samples, at most 10 s) or, without a command, a PID that is
// no process id, and otherwise runs the recorder over the fields that are filled in. Does not
// redraw.
void record_from_fields();

// Samples this program for a few samples. Does not redraw.
void run_selftest_action();

// Record and Return in the PID or command field record from the fields, Run selftest runs the
// selftest, Show example data shows the example; each ends with a full redraw. Call once, after
// the widgets exist.
void install_window_actions();
