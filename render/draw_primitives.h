// The plain drawing calls under render/draw.h. Each sets the GC's foreground (and font) before
// use, since every widget shares the one GC of the main window.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>

// One line of text with its baseline at `baseline`.
void draw_text_line(Display* display, Drawable drawable, GC gc, const XFontStruct* font,
                    unsigned long pixel, int x, int baseline, const std::string& text);

void fill_box(Display* display, Drawable drawable, GC gc, unsigned long pixel, int x, int y,
              int width, int height);

// A line one pixel wide from (x0, y0) to (x1, y1), both ends drawn. Sets the GC's line width, so
// a caret or a frame does not take the width of the outline drawn before it.
void draw_line(Display* display, Drawable drawable, GC gc, unsigned long pixel, int x0, int y0,
               int x1, int y1);

// The one-pixel outline of the rectangle at (x, y); as with XDrawRectangle it covers width + 1
// by height + 1 pixels. Negative sizes count as 0.
void outline_box(Display* display, Drawable drawable, GC gc, unsigned long pixel, int x, int y,
                 int width, int height);

// An image of 0x00RRGGBB words, `width` a row, put at (x, y); with `kept_for`, through the
// pixmap kept for that owner, so that the same picture again is one copy (kept_pictures.h).
// False on a screen whose pixels are not of that form (see soft_box_screen): nothing is drawn.
bool put_pixels(Display* display, Drawable drawable, GC gc, int x, int y, int width, int height,
                const uint32_t* words, const void* kept_for = nullptr);
