#include "render/frame_buffer.h"

#include <cstdint>

#include "render/copy_gc.h"
#include "render/default_screen.h"
#include "render/paint_soft_box.h"
#include "render/window_canvas.h"

#include <malloc.h>

FrameBuffer frame_buffer;

void drawing_extent(Display* display, Drawable drawable, int32_t& width, int32_t& height) {
  if (const WindowCanvas* canvas = canvas_of(drawable)) {
    width = canvas->width;
    height = canvas->height;
  } else {
    width = INT32_MAX;
    height = INT32_MAX;
  }
  limit_to_screen(display, width, height);
}

Drawable begin_frame(Display* display, Window window, GC gc) {
  WindowCanvas* canvas = canvas_of(window);
  if (canvas == nullptr || canvas->width <= 0 || canvas->height <= 0) {
    XClearWindow(display, window);
    if (canvas) canvas_clear(*canvas);
    return window;
  }
  FrameBuffer& frame = frame_buffer;
  if (frame.display != display || frame.window != window) {
    release_frame_buffer(frame.display);
    frame.display = display;
    frame.window = window;
  }
  int32_t width = canvas->width, height = canvas->height;
  limit_to_screen(display, width, height);
  if (frame.pixmap != 0 && (frame.width != width || frame.height != height)) {
    XFreePixmap(display, frame.pixmap);
    frame.pixmap = 0;
    // What was drawn at the old size goes with it, and the memory back to the system.
    release_soft_box_buffers(display);
    release_canvas_images(*canvas);
    malloc_trim(0);
  }
  if (frame.pixmap == 0) {
    frame.pixmap = XCreatePixmap(display, window, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height),
                                 static_cast<unsigned>(canvas->depth));
    frame.width = width;
    frame.height = height;
  }
  canvas->frame = frame.pixmap;
  XSetForeground(display, gc, canvas->background);
  XFillRectangle(display, frame.pixmap, gc, 0, 0, static_cast<unsigned>(frame.width),
                 static_cast<unsigned>(frame.height));
  canvas_clear(*canvas);
  return frame.pixmap;
}

void show_frame(Display* display, Window window) {
  const FrameBuffer& frame = frame_buffer;
  if (frame.pixmap == 0 || frame.display != display || frame.window != window) return;
  XCopyArea(display, frame.pixmap, window, copy_gc(display, window), 0, 0,
            static_cast<unsigned>(frame.width), static_cast<unsigned>(frame.height), 0, 0);
}

void release_frame_buffer(Display* display) {
  FrameBuffer& frame = frame_buffer;
  if (display != nullptr && frame.display == display && frame.pixmap != 0)
    XFreePixmap(display, frame.pixmap);
  if (WindowCanvas* canvas = canvas_of(frame.window)) canvas->frame = 0;
  frame = FrameBuffer{};
}

void clear_frame_area(Display* display, Drawable target, GC gc, int x, int y, int width,
                      int height) {
  // XClearArea takes a width or height of 0 as reaching to the window's edge, and a negative one
  // would turn huge as unsigned.
  if (width <= 0 || height <= 0) return;
  WindowCanvas* canvas = canvas_of(target);
  // A pixmap has no background of its own to clear to, so it is filled through the GC.
  if (canvas == nullptr || target == canvas->window) {
    XClearArea(display, target, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
               False);
  } else {
    XSetForeground(display, gc, canvas->background);
    XFillRectangle(display, target, gc, x, y, static_cast<unsigned>(width),
                   static_cast<unsigned>(height));
  }
  if (canvas)
    canvas_clear_area(*canvas, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
}
