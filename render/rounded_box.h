// The three box shapes widgets draw: the face of an entry or text view, its outline (thicker
// when focused) and the body of a button. Under the rounded look, with a style that carries Rgb
// colours, a box is painted as a soft anti-aliased rounded rectangle over the window's own
// pixels; otherwise, and whenever that cannot be done, with plain X rectangles and arcs.
#pragma once

#include <X11/Xlib.h>

#include "render/style.h"

// The face of a box (x0, y0, x1, y1 are its edges).
void fill_rounded_box(Display* display, Drawable drawable, GC gc, const Style& style, int x0,
                      int y0, int x1, int y1);

// Its outline; called right after fill_rounded_box of the same box. After a soft fill only an
// outline of width 2 or more (the focus border) is drawn: the soft box has its own edge.
void outline_rounded_box(Display* display, Drawable drawable, GC gc, const Style& style, int x0,
                         int y0, int x1, int y1);

// A button's body: a soft box with a full shadow, else a plain fill and outline.
void draw_raised_box(Display* display, Drawable drawable, GC gc, const Style& style, int x0, int y0,
                     int x1, int y1);

// The most recent fill_rounded_box: whether it was soft, and its box.
struct LastSoftFill {
  bool anti_aliased = false;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
extern LastSoftFill last_soft_fill;
