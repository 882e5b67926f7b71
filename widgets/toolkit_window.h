// The window the toolkit's widgets draw in: written once while the program sets its window up,
// then read by the widgets, which copy them at construction, so these are set before any widget
// exists.
#pragma once

#include <X11/Xlib.h>

#include "render/style_registry.h"

extern Display* display;
extern Window main_window;
extern GC default_gc;  // the default GC of the default screen
extern StyleRegistry style_registry;
// While the program draws a frame of the main window off-screen, the pixmap the widgets of that
// window draw into instead of the window; 0 otherwise.
extern Drawable frame_target;
