// The full repaint of the main window: clear, every widget in a fixed order, then (in the dirty
// and retained render modes) a fresh snapshot for later Expose events.
#pragma once

void redraw_window();
