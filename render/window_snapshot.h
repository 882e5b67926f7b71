// The retained picture of the main window. In the dirty and retained render modes every full
// redraw ends by copying the window into a server-side pixmap, and an Expose is answered from it:
// the damaged rectangle only (dirty) or the whole window (retained). The immediate mode keeps no
// picture and redraws on every Expose.
//
// The copies go through a GC of their own with graphics exposures off (render/copy_gc.h): a copy
// from a window that something covers would otherwise bring one GraphicsExpose per covered
// rectangle (hundreds under a shaped window), on every redraw. What those events said, that part
// of the picture could not be copied, comes from the window's VisibilityNotify events instead:
// the picture is taken only while the window is wholly in sight, and one taken just as a cover
// arrived (the server had covered the window before it made the copy) is no longer used.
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
  // The request that made the last copy into the pixmap: a VisibilityNotify the server sent
  // before it got that far says the copy met the window covered.
  unsigned long copy_serial = 0;
  // The window's last VisibilityNotify state; -1 while none has come (a caller that never hands
  // over its events), taken as wholly in sight.
  int visibility = -1;
};

extern WindowSnapshot window_snapshot;

// The last step of a full redraw: copies the viewable window into the pixmap, making or
// replacing the pixmap when the window's size changed. Does nothing in the immediate mode,
// before the first Expose, or while the window is not viewable; while it is covered even in
// part, takes no picture and leaves none valid, since the window's contents have changed.
void update_window_snapshot(Display* display, Window window);

// A VisibilityNotify of the window. A picture whose copy the server made after it had covered the
// window holds whatever was in the covered part before: it stops answering Expose events until
// the next full redraw takes a new one.
void note_window_visibility(const XVisibilityEvent& event);

// Answers one Expose from the picture. False means the caller must redraw the window.
bool restore_exposed(Display* display, Window window, int32_t x, int32_t y, int32_t width,
                     int32_t height);

// Call before XCloseDisplay: frees the pixmap made on `display` and forgets the picture.
void release_window_snapshot(Display* display);
