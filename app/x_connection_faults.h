// How the window ends when its X connection fails under it: the connection lost (the server gone,
// or the connection closed by another client with XKillClient), the window destroyed by another
// client (its DestroyNotify, or an X error naming it), or any other X error. Each prints one line
// on standard error and ends the process with status 1 through end_process, which writes the
// event log's shutdown row and runs no exit handlers or static destructors: the worker thread
// may still be writing, and Xlib's own ending (exit) would race it.
#pragma once

#include <X11/Xlib.h>

// Installs on_x_error and on_x_io_error for every connection of the process.
void install_x_connection_fault_handlers();

// For the event loop: the DestroyNotify of main_window ends the process with "sparkrec: the
// window was destroyed"; one of any other window returns true, the loop goes on.
bool keep_running_after_destroy(const XDestroyWindowEvent& event);

// The handlers; neither returns. An error naming main_window as a bad window or drawable means it
// was destroyed, as above; any other error prints "sparkrec: X error: " and what Xlib calls it.
[[noreturn]] int on_x_error(Display* display, XErrorEvent* error);
// "sparkrec: lost the connection to the X display".
[[noreturn]] int on_x_io_error(Display* display);
