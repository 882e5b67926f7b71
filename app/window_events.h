// The main window's events, one at a time: each goes to the widgets, and a widget that takes one
// is followed by one full redraw. The main loop and a recording's wait between samples
// (app/recording_events.h) both answer the window through it.
#pragma once

#include <X11/Xlib.h>

// Routes one event to the widgets and redraws when one of them took it. False when the event
// is the window manager's WM_DELETE_WINDOW, which ends the loop.
bool handle_event(const XEvent& event, Atom wm_delete_window);
