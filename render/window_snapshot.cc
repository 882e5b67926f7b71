#include "render/window_snapshot.h"

#include <algorithm>

#include "frame/look_settings.h"
#include "render/window_canvas.h"

WindowSnapshot window_snapshot;

namespace {

struct WindowShape {
  int32_t width = 0, height = 0;
  int depth = 0;
  bool viewable = false;
};

// The followed main window's size and state are known from its events; any other window is
// asked about.
bool window_shape(Display* display, Window window, WindowShape& shape) {
  if (const WindowCanvas* canvas = canvas_of(window)) {
    shape = {canvas->width, canvas->height, canvas->depth, followed_window_viewable(display)};
    return true;
  }
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  shape = {attributes.width, attributes.height, attributes.depth,
           attributes.map_state == IsViewable};
  return true;
}

}  // namespace

void update_window_snapshot(Display* display, Window window, GC gc) {
  WindowSnapshot& snap = window_snapshot;
  if (render_mode() == RenderMode::Immediate || !snap.exposed) return;
  WindowShape attributes;
  if (!window_shape(display, window, attributes) || !attributes.viewable) return;

  if (window != snap.window) {
    snap.valid = false;
    snap.window = window;
  }
  if (snap.pixmap && (snap.width != attributes.width || snap.height != attributes.height)) {
    XFreePixmap(display, snap.pixmap);
    snap.pixmap = 0;
  }
  if (!snap.pixmap) {
    snap.pixmap = XCreatePixmap(display, window, static_cast<unsigned>(attributes.width),
                                static_cast<unsigned>(attributes.height),
                                static_cast<unsigned>(attributes.depth));
    snap.width = attributes.width;
    snap.height = attributes.height;
    snap.valid = false;
  }
  XCopyArea(display, window, snap.pixmap, gc, 0, 0, static_cast<unsigned>(snap.width),
            static_cast<unsigned>(snap.height), 0, 0);
  snap.gc = gc;
  snap.valid = true;
}

void note_snapshot_gap(Drawable drawable) {
  if (window_snapshot.pixmap != 0 && drawable == window_snapshot.pixmap)
    window_snapshot.valid = false;
}

bool restore_exposed(Display* display, Window window, int32_t x, int32_t y, int32_t width,
                     int32_t height) {
  WindowSnapshot& snap = window_snapshot;
  snap.exposed = true;
  if (render_mode() == RenderMode::Immediate) return false;
  if (!snap.valid || !snap.pixmap || snap.window != window) return false;
  WindowShape attributes;
  if (!window_shape(display, window, attributes)) return false;
  if (attributes.width != snap.width || attributes.height != snap.height) {
    snap.valid = false;
    return false;
  }

  if (render_mode() == RenderMode::Dirty && width > 0 && height > 0) {
    // 64-bit sums: an Expose near the coordinate limit must not wrap around.
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t(x) + width, snap.width);
    const int64_t bottom = std::min<int64_t>(int64_t(y) + height, snap.height);
    if (left < right && top < bottom)
      XCopyArea(display, snap.pixmap, window, snap.gc, int(left), int(top),
                unsigned(right - left), unsigned(bottom - top), int(left), int(top));
  } else {
    XCopyArea(display, snap.pixmap, window, snap.gc, 0, 0, static_cast<unsigned>(snap.width),
              static_cast<unsigned>(snap.height), 0, 0);
  }
  XFlush(display);
  return true;
}
