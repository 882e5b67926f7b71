/*
 * Keeps one GC beside the display it was made on, so that repeated copies on that display share
 * it.
 */
#include "render/copy_gc.h"

namespace {

struct KeptGc {
  Display* display = nullptr;
  GC gc = nullptr;
};
KeptGc kept;

}  // namespace

GC copy_gc(Display* display, Drawable drawable) {
  if (kept.gc == nullptr || kept.display != display) {
    XGCValues values{};
    values.graphics_exposures = False;
    kept.gc = XCreateGC(display, drawable, GCGraphicsExposures, &values);
    kept.display = display;
  }
  return kept.gc;
}

void release_copy_gc(Display* display) {
  if (kept.gc == nullptr || kept.display != display) return;
  XFreeGC(display, kept.gc);
  // Cleared so that the next copy_gc call makes a new GC instead of returning the freed one.
  kept = KeptGc{};
}
