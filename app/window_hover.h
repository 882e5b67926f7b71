// Which button of the main window the pointer is over: that one draws a lighter face. Pointer
// motion, entering and leaving the window move it.
#pragma once

#include <X11/Xlib.h>

// The button under (x, y) by the rounded hit test becomes the hovered one, the others are not;
// none when `inside` is false (the pointer left the window). True when that changed what is drawn.
bool hover_at(int x, int y, bool inside = true);

// The same for a MotionNotify, EnterNotify or LeaveNotify; false for any other event.
bool hover_follows(const XEvent& event);
