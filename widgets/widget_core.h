// What every widget begins with, and the pointer test with rounded corners that the clickable
// widgets share. Widgets are plain structures that derive from WidgetCore without virtual
// functions; each draws itself straight into the main window.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "render/draw.h"

struct WidgetCore {
  Display* display;  // copied from the main window's handles at construction
  int screen;
  Window window;  // where every operation draws
  GC gc;          // shared by all widgets; set font and foreground before each use
  StyleRegistry* styles;
  int x;  // the rectangle, by its edges
  int y;
  int right;
  int bottom;
  std::string class_name;  // "GtkLabel", "GtkButton", "GtkEntry", "GtkTextView", "QuillChart"
  std::string text;
  std::string style_name;  // empty: the registry's current style
  bool visible = true;     // false: neither draws nor reacts
  bool sensitive = true;   // false: ignores input, draws in its insensitive colours
  bool has_focus = false;  // set by a press inside; entries lose it to the next focused one

  WidgetCore(const char* class_name, std::string text, int x, int y, int width, int height);

  // Where the widget draws, from the fields above as they are now: its window, or the frame
  // being drawn for it (frame_target).
  Canvas canvas() const;

  int width() const { return right - x; }
  int height() const { return bottom - y; }
};

// Whether (px, py) lies on the widget: both edges belong to it, and in the rounded look the
// corners outside the corner radius (18 for large widgets, 8 for the others) are cut off.
bool rounded_hit_test(const WidgetCore& widget, int px, int py);
