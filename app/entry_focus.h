// Which of the main window's four entries has the keyboard: focused_entry, the only entry that
// draws a caret and a focus ring. A press in an entry's focus box moves the focus there, whatever
// the pointer button, and Tab and Shift+Tab move it through PID, command, interval and samples,
// round and round.
#pragma once

struct Entry;

// Makes `entry` the focused_entry with has_focus set, and takes the focus (and any drag) from the
// other entries. True when that changed what is drawn.
bool focus_entry(Entry* entry);

// Moves the focus to the next entry in the order above, or the previous one; from no entry at
// all, to the first or the last.
void focus_next_entry(bool backwards);
