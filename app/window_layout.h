// The main window's sixteen widgets as one table: what each one is, where it sits, and which
// events it is offered. The table's order is the order in which the widgets are created, drawn
// and offered events:
//
//   ButtonPress    focused_entry is first set by the focus boxes (the entries' rectangles less
//                  their right and bottom edges), taking the focus from the other widgets; then
//                  every row that takes `press`; a button or the report view that takes it
//                  takes the focus (app/window_focus.h).
//   ButtonRelease  every row that takes `release`. When none takes a release of button 1, the
//                  first entry still dragging stops dragging.
//   MotionNotify   every row that takes `drag` while it is dragging; the button under the
//                  pointer shows it (app/window_hover.h).
//   KeyPress       Tab and Shift+Tab move the focus through the entries, the buttons and the
//                  report view; any other key goes to focused_entry first, then to every row that
//                  takes `key` (only the focused one does anything with it).
//
// The first widget that takes an event ends the offer; the window is then redrawn once.
#pragma once

#include <X11/Xlib.h>

#include <variant>

struct WidgetCore;
struct Label;
struct Entry;
struct Button;
struct TextView;
struct Chart;

// Where the widget of a row lives: one of the main window's handles. Its type is the kind.
using WidgetHandle = std::variant<Label**, Entry**, Button**, TextView**, Chart**>;

// The events a row is offered.
struct Offer {
  static constexpr unsigned none = 0;
  static constexpr unsigned press = 1;
  static constexpr unsigned release = 2;
  static constexpr unsigned key = 4;
  static constexpr unsigned drag = 8;
};

// How a row follows a window of another size than the layout's 760 x 560: its right edge moves
// with the width gained or lost, its top and bottom edges each by a share of the height.
struct Growth {
  bool width;
  double top;
  double bottom;
};

struct WindowWidget {
  WidgetHandle handle;
  const char* text;  // a label's text, an entry's placeholder, a button's caption
  // The widget's rectangle at 760 x 560, and so also an entry's focus box and a cleared strip.
  int x, y, width, height;
  unsigned offered;   // Offer bits
  bool clears_strip;  // the redraw clears the widget's rectangle before drawing it
  Growth growth;
};

constexpr int window_widget_count = 16;
extern const WindowWidget window_widgets[window_widget_count];

// The size the layout table is drawn for.
constexpr int layout_width = 760;
constexpr int layout_height = 560;
// The least size at which nothing is cut, which the window asks of the window manager: the hint
// beside the PID field whole (it ends at x 640), and the report view 32 pixels lower, room for
// the four lines a report ends in, the chart as much less. A smaller window shows this layout's
// top-left part.
constexpr int least_window_width = 660;
constexpr int least_window_height = 496;

// Creates every widget in table order, sets its handle, and makes the report view read-only.
// focused_entry starts out null.
void create_window_widgets();

// Places the widgets for a window of this size: the rows above the report keep their places,
// the Command field, the hint, the status line, the chart, the report view and the summary line
// stretch with the width, and the chart and the report view share the height.
void fit_widgets_to_window(int width, int height);

// The row's widget, or null before the widgets exist.
WidgetCore* widget_of(const WindowWidget& row);

// Draws the row's widget, if it exists.
void draw_widget(const WindowWidget& row);

// Each offers one event in table order and answers whether a widget took it.
bool offer_press(int x, int y, unsigned pointer_button);
bool offer_release(int x, int y, unsigned pointer_button);
bool offer_motion(int x);
bool offer_key(KeySym keysym, const char* chars);

// The index among the entries (0 PID, 1 command, 2 interval, 3 samples) of the focus box that
// holds (x, y), or -1.
int entry_focus_box_at(int x, int y);
// The entry of that focus box, or null.
Entry* entry_in_focus_box(int x, int y);
