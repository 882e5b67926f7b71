// The retained picture of the main window. In the dirty and retained render modes every full
// redraw ends by copying the window into a server-side pixmap, and an Expose is answered from it:
// the damaged rectangle only (dirty) or the whole window (retained). The immediate mode keeps no
// picture and redraws on every Expose.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

struct WindowSnapshot {
  Pixmap pixmap = 0;  // 0: none yet
  int32_t width = 0;  // the window's size when the pixmap was made
  int32_t height = 0;
  bool valid = false;    // the pixmap holds the window's current contents
  bool exposed = false;  // an Expose has been handled; no picture is taken before that
  Window window = 0;     // the window the picture belongs to
  GC gc = nullptr;       // the GC the picture was taken with, and is copied back with
};

extern WindowSnapshot window_snapshot;

// The last step of a full redraw: copies the viewable window into the pixmap, making or
// replacing the pixmap when the window's size changed. Does nothing in the immediate mode,
// before the first Expose, or while the window is not viewable.
void update_window_snapshot(Display* display, Window window, GC gc);

// A GraphicsExpose for the pixmap says part of the window was hidden while it was copied: that
// part of the picture is stale, so the picture no longer answers Expose events until the next
// full redraw takes a new one.
void note_snapshot_gap(Drawable drawable);

// Answers one Expose from the picture. False means the caller must redraw the window.
bool restore_exposed(Display* display, Window window, int32_t x, int32_t y, int32_t width,
                     int32_t height);
