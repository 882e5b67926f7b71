// The main window's process-wide widget handles: written once while the window is set up, then
// read by the redraw and the actions. The display, window, GC and styles they draw with are the
// toolkit's (widgets/toolkit_window.h).
#pragma once

#include "widgets/toolkit_window.h"

struct Label;
struct Entry;
struct Button;
struct TextView;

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

extern TextView* report_view;  // read-only

// The entry that gets key presses first, and the only one with has_focus; set by presses in its
// focus box and by Tab (entry_focus), never reset to null.
extern Entry* focused_entry;
