// The main window's process-wide widget handles: written once while the window is set up, then
// read by the redraw and the actions. The display, window, GC and styles they draw with are the
// toolkit's (widgets/toolkit_window.h).
#pragma once

#include "widgets/toolkit_window.h"

struct Label;
struct Entry;
struct Button;
struct TextView;
struct Chart;

extern Label* pid_label;
extern Label* command_label;
extern Label* interval_label;
extern Label* samples_label;
extern Label* hint_label;
extern Label* status_label;
extern Label* summary_label;

extern Entry* pid_entry;
extern Entry* command_entry;
extern Entry* interval_entry;
extern Entry* samples_entry;

extern Button* record_button;
extern Button* selftest_button;
extern Button* example_button;

extern Chart* report_chart;    // the report's figures, above its text
extern TextView* report_view;  // read-only

// The entry that has the keyboard focus and gets key presses first, or null while the focus is on
// a button, the report view or nowhere (app/window_focus.h).
extern Entry* focused_entry;
