// The main window's frames are drawn off-screen, into a pixmap of the window's size, and shown
// with one copy. The X server carries out a client's requests one at a time, so a screenshot or
// any other client reading the window sees the frame before or the frame after, never one half
// drawn. The record of what is drawn (window_canvas) follows the pixmap, which holds what the
// window shows once it has been copied there.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

struct FrameBuffer {
  Display* display = nullptr;
  Window window = 0;
  Pixmap pixmap = 0;  // 0: none
  int32_t width = 0;
  int32_t height = 0;
};

extern FrameBuffer frame_buffer;

// How far drawing on `drawable` can be seen from its corner: for the followed window and its
// frame, the frame's size up to the screen's (limit_to_screen); for any other drawable, the
// screen's.
void drawing_extent(Display* display, Drawable drawable, int32_t& width, int32_t& height);

// Starts a frame of the followed window (window_canvas.h): a pixmap of its size up to the
// screen's, made anew (and the one before freed) when that changed, filled with the window's
// background, and the record restarted. Returns where the frame is drawn: the pixmap, or the
// window itself (cleared) when it is not the followed one.
Drawable begin_frame(Display* display, Window window, GC gc);

// Copies the frame into the window; nothing when the frame was drawn on the window itself.
void show_frame(Display* display, Window window);

// Frees the pixmap, before the display is closed (the copies' GC is copy_gc.h's).
void release_frame_buffer(Display* display);

// Paints a rectangle of the frame `target` (from begin_frame) in the window's background.
void clear_frame_area(Display* display, Drawable target, GC gc, int x, int y, int width,
                      int height);
