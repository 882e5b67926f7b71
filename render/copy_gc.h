// The GC the program's own copies between its window and its pixmaps go through (the frame, the
// snapshot, the soft boxes' kept blends, the kept pictures): graphics exposures off, so that no
// copy brings a GraphicsExpose or NoExpose event, and none of the default GC's state, which every
// widget shares and changes. One for the display connection in use.
#pragma once

#include <X11/Xlib.h>

// Made on first use with `drawable` (any drawable of the screen) and kept.
GC copy_gc(Display* display, Drawable drawable);

// Call before XCloseDisplay: frees the GC made on `display`.
void release_copy_gc(Display* display);
