// The full repaint of the main window: every widget in a fixed order into a cleared off-screen
// frame, the frame shown in one copy, then (in the dirty and retained render modes) a fresh
// snapshot for later Expose events.
#pragma once

void redraw_window();
