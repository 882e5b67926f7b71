// The main window's fifteen widgets as one table: what each one is, where it sits, and which
// events it is offered. The table's order is the order in which the widgets are created, drawn
// and offered events:
//
//   ButtonPress    focused_entry is first set by the focus boxes (the entries' rectangles less
//                  their right and bottom edges), taking the focus from the other entries; then
//                  every row that takes `press`.
//   ButtonRelease  every row that takes `release`. When none takes a release of button 1, the
//                  first entry still dragging stops dragging.
//   MotionNotify   every row that takes `drag` while it is dragging.
//   KeyPress       Tab and Shift+Tab move the focus between the entries; any other key goes
//                  to focused_entry first, then to every row that takes `key`.
//
// The first widget that takes an event ends the offer; the window is then redrawn once.
#pragma once

#include <X11/Xlib.h>

#include <variant>

struct Label;
struct Entry;
struct Button;
struct TextView;

// Where the widget of a row lives: one of the main window's handles. Its type is the kind.
using WidgetHandle = std::variant<Label**, Entry**, Button**, TextView**>;

// The events a row is offered.
struct Offer {
  static constexpr unsigned none = 0;
  static constexpr unsigned press = 1;
  static constexpr unsigned release = 2;
  static constexpr unsigned key = 4;
  static constexpr unsigned drag = 8;
};

struct WindowWidget {
  WidgetHandle handle;
  const char* text;  // a label's text, an entry's placeholder, a button's caption
  // The widget's rectangle, and so also an entry's focus box and a cleared strip.
  int x, y, width, height;
  unsigned offered;   // Offer bits
  bool clears_strip;  // the redraw clears the widget's rectangle before drawing it
};

constexpr int window_widget_count = 15;
extern const WindowWidget window_widgets[window_widget_count];

// Creates every widget in table order, sets its handle, and makes the report view read-only.
// focused_entry starts out null.
void create_window_widgets();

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
