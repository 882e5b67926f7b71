#include "app/window_layout.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "app/window_handles.h"
#include "app/window_record_fields.h"
#include "widgets/button.h"
#include "widgets/chart.h"
#include "widgets/entry.h"
#include "widgets/label.h"
#include "widgets/text_view.h"

namespace {

// The table's column of offered events, spelled out.
constexpr unsigned none = Offer::none, press = Offer::press, release = Offer::release,
                   key = Offer::key, drag = Offer::drag;

// The table's column of growth: fixed, or wider with the window and moved or stretched down.
constexpr Growth fixed{false, 0, 0};
constexpr Growth wider{true, 0, 0};
constexpr Growth upper_half{true, 0, 0.5};
constexpr Growth lower_half{true, 0.5, 1};
constexpr Growth to_bottom{true, 1, 1};

}  // namespace

// Every widget is made with its row's rectangle. The status and summary lines clear their strip
// first: their text changes while the rest stays. Rows that grow take the width the window has
// beyond (or short of) the layout's, the report's rows share the height: the chart the upper
// half, the report's text the lower one. The fields of numbers and the buttons keep their size.
// clang-format off
const WindowWidget window_widgets[window_widget_count] = {
//  handle            text                                           x    y    w    h  offered               clears grows
  {&pid_label,       "PID:",                                        20,  17, 115,  22, none,                 false, fixed},
  {&command_label,   "Command:",                                    20,  57, 115,  22, none,                 false, fixed},
  {&interval_label,  "Interval (s):",                               20,  97, 115,  22, none,                 false, fixed},
  {&samples_label,   "Samples:",                                   330,  97,  90,  22, none,                 false, fixed},
  {&hint_label,      "Record CPU/mem, then plot sparklines.",      365,  17, 375,  22, none,                 false, wider},
  {&pid_entry,       "process id to record",                       145,  12, 200,  32, press | drag,         false, fixed},
  {&command_entry,   "command to spawn and track (wins over PID)", 145,  52, 595,  32, press | drag,         false, wider},
  {&interval_entry,  interval_placeholder.c_str(),                 145,  92, 160,  32, press | drag,         false, fixed},
  {&samples_entry,   samples_placeholder.c_str(),                  425,  92, 160,  32, press | drag,         false, fixed},
  {&record_button,   "Record",                                      20, 140, 150,  34, press | release | key, false, fixed},
  {&selftest_button, "Run selftest",                               180, 140, 150,  34, press | release | key, false, fixed},
  {&example_button,  "Show example data",                          340, 140, 190,  34, press | release | key, false, fixed},
  {&status_label,    "",                                            20, 186, 720,  22, none,                 true, wider},
  {&report_chart,    "no samples",                                  20, 212, 720, 176, none,                 false, upper_half},
  {&report_view,     "",                                            20, 396, 720, 112, press | key,          false, lower_half},
  {&summary_label,   "",                                            20, 520, 720,  22, none,                 true, to_bottom},
};
// clang-format on

namespace {

// Calls `operation` on the row's widget if the row is offered `event`, the widget exists and
// has that operation; false otherwise.
template <typename Operation>
bool offer(const WindowWidget& row, unsigned event, Operation operation) {
  if ((row.offered & event) == 0) return false;
  return std::visit(
      [&](auto** handle) {
        if constexpr (std::is_invocable_r_v<bool, Operation, decltype(*handle)>)
          return *handle != nullptr && operation(*handle);
        else
          return false;
      },
      row.handle);
}

}  // namespace

void create_window_widgets() {
  // The program opens its window once; a test may open it again in the same process, and the
  // widgets of the earlier window then go.
  for (const WindowWidget& row : window_widgets)
    std::visit(
        [&](auto** handle) {
          using Widget = std::remove_pointer_t<std::remove_reference_t<decltype(*handle)>>;
          delete *handle;
          *handle = new Widget(row.text, row.x, row.y, row.width, row.height);
        },
        row.handle);
  report_view->editable = false;  // it shows the report; the user does not edit it
  focused_entry = nullptr;
}

void fit_widgets_to_window(int width, int height) {
  // Below the least size the window shows the least layout's top-left part.
  const int extra_width = std::max(least_window_width, width) - layout_width;
  const int extra_height = std::max(least_window_height, height) - layout_height;
  for (const WindowWidget& row : window_widgets) {
    WidgetCore* widget = widget_of(row);
    if (widget == nullptr) continue;
    const Growth& g = row.growth;
    widget->x = row.x;
    widget->right = row.x + row.width + (g.width ? extra_width : 0);
    widget->y = row.y + static_cast<int>(std::lround(extra_height * g.top));
    widget->bottom = row.y + row.height + static_cast<int>(std::lround(extra_height * g.bottom));
  }
}

WidgetCore* widget_of(const WindowWidget& row) {
  return std::visit([](auto** handle) -> WidgetCore* { return *handle; }, row.handle);
}

void draw_widget(const WindowWidget& row) {
  std::visit(
      [](auto** handle) {
        if (*handle) (*handle)->draw();
      },
      row.handle);
}

bool offer_press(int x, int y, unsigned pointer_button) {
  const int button = static_cast<int>(pointer_button);
  auto take_press = [&](auto* widget) -> decltype(widget->press(x, y, button)) {
    return widget->press(x, y, button);
  };
  for (const WindowWidget& row : window_widgets)
    if (offer(row, Offer::press, take_press)) return true;
  return false;
}

bool offer_release(int x, int y, unsigned pointer_button) {
  const int button = static_cast<int>(pointer_button);
  auto take_release = [&](auto* widget) -> decltype(widget->release(x, y, button)) {
    return widget->release(x, y, button);
  };
  for (const WindowWidget& row : window_widgets)
    if (offer(row, Offer::release, take_release)) return true;
  if (pointer_button != 1) return false;
  // No button took it: the release ends the drag of the first entry still dragging.
  auto end_drag = [](auto* widget) -> decltype(widget->dragging) {
    if (!widget->dragging) return false;
    widget->dragging = false;
    return true;
  };
  for (const WindowWidget& row : window_widgets)
    if (offer(row, Offer::drag, end_drag)) return true;
  return false;
}

bool offer_motion(int x) {
  auto take_drag = [&](auto* widget) -> decltype(widget->drag(x)) {
    return widget->dragging && widget->drag(x);
  };
  for (const WindowWidget& row : window_widgets)
    if (offer(row, Offer::drag, take_drag)) return true;
  return false;
}

bool offer_key(KeySym keysym, const char* chars) {
  if (focused_entry && focused_entry->key(keysym, chars)) return true;
  // Buttons take the keysym alone, the report view the characters too.
  auto take_keysym = [&](auto* widget) -> decltype(widget->key(keysym)) {
    return widget->key(keysym);
  };
  auto take_key = [&](auto* widget) -> decltype(widget->key(keysym, chars)) {
    return widget->key(keysym, chars);
  };
  for (const WindowWidget& row : window_widgets)
    if (offer(row, Offer::key, take_keysym) || offer(row, Offer::key, take_key)) return true;
  return false;
}

int entry_focus_box_at(int x, int y) {
  int index = 0;
  for (const WindowWidget& row : window_widgets) {
    if (!std::holds_alternative<Entry**>(row.handle)) continue;
    // The entry's rectangle as the window is fitted (the table's before the widgets exist),
    // without its right and bottom edges.
    const WidgetCore* entry = widget_of(row);
    const int left = entry ? entry->x : row.x, top = entry ? entry->y : row.y;
    const int right = entry ? entry->right : row.x + row.width;
    const int bottom = entry ? entry->bottom : row.y + row.height;
    if (left <= x && x < right && top <= y && y < bottom) return index;
    ++index;
  }
  return -1;
}

Entry* entry_in_focus_box(int x, int y) {
  const int box = entry_focus_box_at(x, y);
  int index = 0;
  for (const WindowWidget& row : window_widgets) {
    if (!std::holds_alternative<Entry**>(row.handle)) continue;
    if (index++ == box) return *std::get<Entry**>(row.handle);
  }
  return nullptr;
}
