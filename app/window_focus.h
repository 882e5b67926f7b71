// Which widget of the main window has the keyboard focus: one at a time of the four entries, the
// three buttons and the report view, and only that one draws a focus mark (an entry's border and
// caret, a button's ring, the report view's border). A press on one of them gives it the focus:
// an entry by its focus box, whatever the pointer button; a button or the report view when it
// takes the press. Tab and Shift+Tab move the focus through PID, command, interval, samples,
// Record, Run selftest, Show example data and the report view, round and round.
//
// focused_entry is the entry that has the focus, or null while the focus is elsewhere.
#pragma once

struct WidgetCore;

// The widget with the focus, or null before anything had it.
WidgetCore* focus_holder();

// Gives `widget` (one of those above) the focus and takes it, and any drag, from the others.
// True when that changed what is drawn.
bool focus_widget(WidgetCore* widget);

// After a press the widgets have seen: a button or the report view that took the focus with it
// keeps it, and the others lose theirs. True when that changed what is drawn.
bool keep_focus_taken_by_press();

// Moves the focus to the next widget in the order above, or the previous one; from none at all,
// to the first or the last.
void focus_next(bool backwards);
