#include "render/draw_primitives.h"

void draw_text_line(Display* display, Drawable drawable, GC gc, const XFontStruct* font,
                    unsigned long pixel, int x, int baseline, const std::string& text) {
  XSetFont(display, gc, font->fid);
  XSetForeground(display, gc, pixel);
  XDrawString(display, drawable, gc, x, baseline, text.data(), static_cast<int>(text.size()));
}

void fill_box(Display* display, Drawable drawable, GC gc, unsigned long pixel, int x, int y,
              int width, int height) {
  if (width <= 0 || height <= 0) return;
  XSetForeground(display, gc, pixel);
  XFillRectangle(display, drawable, gc, x, y, static_cast<unsigned>(width),
                 static_cast<unsigned>(height));
}

void flush_drawing(Display* display) { XFlush(display); }
