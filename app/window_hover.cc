/*
 * Recomputes the hovered flag of the three buttons from one pointer position and reports whether a
 * flag flipped, so motion within one button asks for no redraw.
 */
#include "app/window_hover.h"

#include "app/window_handles.h"
#include "widgets/button.h"

bool hover_at(int x, int y, bool inside) {
  bool changed = false;
  for (Button* b : {record_button, selftest_button, example_button}) {
    if (b == nullptr) continue;
    const bool over = inside && b->visible && b->sensitive && rounded_hit_test(*b, x, y);
    changed = changed || b->hovered != over;
    b->hovered = over;
  }
  return changed;
}

bool hover_follows(const XEvent& event) {
  switch (event.type) {
    case MotionNotify:
      return hover_at(event.xmotion.x, event.xmotion.y);
    case EnterNotify:
    case LeaveNotify:
      // A LeaveNotify carries coordinates too, so the event type decides whether the pointer is
      // inside.
      return hover_at(event.xcrossing.x, event.xcrossing.y, event.type == EnterNotify);
    default:
      return false;
  }
}
