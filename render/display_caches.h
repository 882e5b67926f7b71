// The caches hold fonts, pixels and widths that belong to one display connection. When that
// connection is closed they must go with it: a connection opened later may get the same Display*
// address and the same font ids, and would otherwise be handed fonts its server never loaded.
#pragma once

#include <X11/Xlib.h>

// Call before XCloseDisplay. Frees every font loaded on `display` (those loaded while caching was
// off too), forgets its pixels, empties the text-width cache, whose keys are font ids, and frees
// the pixmaps that keep the soft boxes' recent blends, the pictures put, the main window's frame
// and the GC of the program's own copies.
void release_display_caches(Display* display);
