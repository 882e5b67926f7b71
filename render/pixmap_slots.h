// A few kept things that each may hold a pixmap on the server (a slot has `display` and
// `pixmap`), bounded: once all slots are taken the oldest is reused, its pixmap freed, so that
// what is kept stays as many as its owners on the window.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <vector>

template <typename Slot>
struct PixmapSlots {
  std::vector<Slot> slots;
  size_t next = 0;  // the slot to reuse once all are taken

  // A new slot while fewer than `most` are taken, else the oldest, its pixmap freed (pixmap 0);
  // the rest of a reused slot is as it was.
  Slot& take(Display* display, size_t most) {
    if (slots.size() < most) return slots.emplace_back();
    Slot& slot = slots[next];
    next = (next + 1) % most;
    if (slot.pixmap != 0 && slot.display == display) XFreePixmap(display, slot.pixmap);
    slot.pixmap = 0;
    return slot;
  }

  // Frees the pixmaps of `display`'s slots and drops them, before it is closed.
  void forget(Display* display) {
    for (Slot& slot : slots)
      if (slot.display == display && slot.pixmap != 0) XFreePixmap(display, slot.pixmap);
    std::erase_if(slots, [display](const Slot& slot) { return slot.display == display; });
    next = 0;
  }
};
