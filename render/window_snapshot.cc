#include "render/window_snapshot.h"

#include <algorithm>

#include "frame/look_settings.h"
#include "render/copy_gc.h"
#include "render/default_screen.h"
#include "render/window_canvas.h"

WindowSnapshot window_snapshot;

namespace {

struct WindowShape {
  int32_t width = 0, height = 0;
  int depth = 0;
  bool viewable = false;
};

// The followed main window's size and state are known from its events; any other window is
// asked about. The size is the picture's: the window's up to the screen's (default_screen.h).
bool window_shape(Display* display, Window window, WindowShape& shape) {
  if (const WindowCanvas* canvas = canvas_of(window)) {
    shape = {canvas->width, canvas->height, canvas->depth, followed_window_viewable(display)};
  } else {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    shape = {attributes.width, attributes.height, attributes.depth,
             attributes.map_state == IsViewable};
  }
  limit_to_screen(display, shape.width, shape.height);
  return true;
}

}  // namespace

void update_window_snapshot(Display* display, Window window) {
  WindowSnapshot& snap = window_snapshot;
  if (render_mode() == RenderMode::Immediate || !snap.exposed) return;
  WindowShape attributes;
  if (!window_shape(display, window, attributes) || !attributes.viewable) return;

  if (window != snap.window) {
    snap.valid = false;
    snap.window = window;
  }
  // A covered part could not be copied, and what the pixmap holds there is from before this
  // redraw: no picture until the window is in sight and drawn again.
  if (snap.visibility != -1 && snap.visibility != VisibilityUnobscured) {
    snap.valid = false;
    return;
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
  GC gc = copy_gc(display, window);
  snap.copy_serial = NextRequest(display);
  XCopyArea(display, window, snap.pixmap, gc, 0, 0, static_cast<unsigned>(snap.width),
            static_cast<unsigned>(snap.height), 0, 0);
  snap.valid = true;
}

void note_window_visibility(const XVisibilityEvent& event) {
  WindowSnapshot& snap = window_snapshot;
  if (snap.window != 0 && event.window != snap.window) return;
  snap.visibility = event.state;
  // The event's serial is the last request the server had done when it covered the window: a
  // copy sent after that met the window covered. A cover that came after the copy changes
  // nothing in the picture.
  if (event.state != VisibilityUnobscured && event.serial < snap.copy_serial) snap.valid = false;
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

  GC gc = copy_gc(display, window);
  if (render_mode() == RenderMode::Dirty && width > 0 && height > 0) {
    // 64-bit sums: an Expose near the coordinate limit must not wrap around.
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t(x) + width, snap.width);
    const int64_t bottom = std::min<int64_t>(int64_t(y) + height, snap.height);
    if (left < right && top < bottom)
      XCopyArea(display, snap.pixmap, window, gc, int(left), int(top), unsigned(right - left),
                unsigned(bottom - top), int(left), int(top));
  } else {
    XCopyArea(display, snap.pixmap, window, gc, 0, 0, static_cast<unsigned>(snap.width),
              static_cast<unsigned>(snap.height), 0, 0);
  }
  XFlush(display);
  return true;
}

void release_window_snapshot(Display* display) {
  if (window_snapshot.pixmap) XFreePixmap(display, window_snapshot.pixmap);
  window_snapshot = WindowSnapshot{};
}
