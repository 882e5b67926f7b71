// The few drawing calls widgets make. Each sets the GC's foreground (and font) before use, since
// every widget shares the one GC of the main window.
#pragma once

#include <X11/Xlib.h>

#include <string>

// One line of text with its baseline at `baseline`.
void draw_text_line(Display* display, Drawable drawable, GC gc, const XFontStruct* font,
                    unsigned long pixel, int x, int baseline, const std::string& text);

void fill_box(Display* display, Drawable drawable, GC gc, unsigned long pixel, int x, int y,
              int width, int height);

// Sends what the widget drew to the server.
void flush_drawing(Display* display);
