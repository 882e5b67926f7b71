/*
 * Moves the keyboard focus among the four entries by setting focused_entry and the has_focus flags
 * in one pass, so that they agree; a Tab step only picks the target and ends in focus_entry too.
 */
#include "app/entry_focus.h"

#include <array>

#include "app/window_handles.h"
#include "widgets/entry.h"

namespace {

// In the order Tab follows.
std::array<Entry*, 4> entries_in_tab_order() {
  return {pid_entry, command_entry, interval_entry, samples_entry};
}

}  // namespace

bool focus_entry(Entry* entry) {
  bool changed = focused_entry != entry;
  focused_entry = entry;
  for (Entry* e : entries_in_tab_order()) {
    if (e == nullptr) continue;
    const bool focus = e == entry;
    changed = changed || e->has_focus != focus;
    e->has_focus = focus;
    if (!focus) e->dragging = false;
  }
  return changed;
}

void focus_next_entry(bool backwards) {
  const std::array<Entry*, 4> order = entries_in_tab_order();
  const int count = static_cast<int>(order.size());
  int at = backwards ? 0 : -1;  // so that one step lands on the first or the last
  for (int i = 0; i < count; ++i)
    if (order[static_cast<size_t>(i)] == focused_entry) at = i;
  // Adding count - 1 steps back without a negative remainder: backwards from 0 gives (0 + 3) % 4 =
  // 3.
  const int next = (at + (backwards ? count - 1 : 1)) % count;
  focus_entry(order[static_cast<size_t>(next)]);
}
