// The window mode: one top-level window with a fixed layout, driven by a blocking XNextEvent
// loop on the main thread until the window manager asks it to close.
//
// run_main_window is the whole life of the window. Its pieces are public so that tests can set
// the window up in the same process and feed it events: open_main_window (start-up up to the
// first draw), handle_event (one event), run_event_loop, close_main_window.
#pragma once

#include <X11/Xlib.h>

#include "app/window_events.h"
#include "frame/common_options.h"

// Opens the display, creates, maps and fills the window and draws it once. 0: ready, with the
// WM_DELETE_WINDOW atom in `wm_delete_window`; 1: the display cannot be opened (message printed).
// Ends the process with status 2 when the event log cannot be opened. Starts the background
// worker when logging or a screenshot was asked for.
int open_main_window(const CommonOptions& options, Atom& wm_delete_window);

// XNextEvent and handle_event until the window is closed.
void run_event_loop(Atom wm_delete_window);

// After the loop: lets go of the display and the styles. Returns the exit code, 0. With a
// background worker running the display stays open and the process ends here, with exit code 0
// and the event log's shutdown row.
int close_main_window();

// 0 after the window was closed, 1 when the display cannot be opened.
int run_main_window(const CommonOptions& options);

// The entry whose fixed focus box holds (x, y) -- 0 PID, 1 command, 2 interval, 3 samples --
// or -1. The boxes are the entries' rectangles without their right and bottom edges.
int focus_box_at(int x, int y);
