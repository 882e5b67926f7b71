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
