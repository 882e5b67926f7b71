/*
 * Keeps the keyboard focus on one widget by combining the widgets' own has_focus flags with a
 * private record of the last one given it. Presses and Tab both end in focus_widget, which brings
 * the flags, focused_entry and the entries' drags into line. When a press has set a second flag,
 * the record still tells the old holder from the new one.
 */
#include "app/window_focus.h"

#include <array>

#include "app/window_handles.h"
#include "widgets/button.h"
#include "widgets/entry.h"
#include "widgets/text_view.h"

namespace {

constexpr size_t focusable_count = 8;

// In the order Tab follows.
std::array<WidgetCore*, focusable_count> tab_order() {
  return {pid_entry,     command_entry,   interval_entry, samples_entry,
          record_button, selftest_button, example_button, report_view};
}

// Only compared with the current handles, never dereferenced, because the widgets can be deleted
// and created again.
WidgetCore* holder = nullptr;

Entry* as_entry(WidgetCore* widget) {
  for (Entry* e : {pid_entry, command_entry, interval_entry, samples_entry})
    if (e != nullptr && widget == e) return e;
  return nullptr;
}

}  // namespace

WidgetCore* focus_holder() {
  // The one given the focus last, while it has it; else whichever has it (the fields are public).
  const std::array<WidgetCore*, focusable_count> order = tab_order();
  for (WidgetCore* w : order)
    if (w != nullptr && w == holder && w->has_focus) return w;
  for (WidgetCore* w : order)
    if (w != nullptr && w->has_focus) return w;
  return nullptr;
}

bool focus_widget(WidgetCore* widget) {
  // Must be asked before holder and the flags are overwritten below.
  bool changed = focus_holder() != widget;
  holder = widget;
  focused_entry = as_entry(widget);
  for (WidgetCore* w : tab_order()) {
    if (w == nullptr) continue;
    const bool focus = w == widget;
    changed = changed || w->has_focus != focus;
    w->has_focus = focus;
  }
  for (Entry* e : {pid_entry, command_entry, interval_entry, samples_entry})
    if (e != nullptr && e != widget) e->dragging = false;
  return changed;
}

bool keep_focus_taken_by_press() {
  WidgetCore* const current = focus_holder();
  // Entries are skipped because their focus boxes decide for them, not the press itself.
  for (WidgetCore* w : tab_order())
    if (w != nullptr && w != current && w->has_focus && as_entry(w) == nullptr)
      return focus_widget(w);
  return false;
}

void focus_next(bool backwards) {
  const std::array<WidgetCore*, focusable_count> order = tab_order();
  const int count = static_cast<int>(order.size());
  int at = backwards ? 0 : -1;  // so that one step lands on the first or the last
  WidgetCore* const current = focus_holder();
  for (int i = 0; i < count; ++i)
    if (current != nullptr && order[static_cast<size_t>(i)] == current) at = i;
  // Going back adds 7 instead of subtracting 1, since % keeps a negative sign: from PID, (0 + 7) %
  // 8 is 7, the report view.
  const int next = (at + (backwards ? count - 1 : 1)) % count;
  focus_widget(order[static_cast<size_t>(next)]);
}
