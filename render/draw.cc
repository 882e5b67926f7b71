#include "render/draw.h"

#include <algorithm>

#include "render/colour_cache.h"
#include "render/draw_centred_text.h"
#include "render/draw_primitives.h"
#include "render/rounded_box.h"
#include "render/text_margin.h"
#include "render/text_width.h"

unsigned long rgb_pixel(const Canvas& canvas, Rgb rgb) {
  return rgb_pixel(canvas.styles->display, canvas.styles->screen, rgb);
}

void fill_box(const Canvas& canvas, unsigned long pixel, int x, int y, int width, int height) {
  fill_box(canvas.display, canvas.drawable, canvas.gc, pixel, x, y, width, height);
}

void outline_box(const Canvas& canvas, unsigned long pixel, int x, int y, int width, int height) {
  outline_box(canvas.display, canvas.drawable, canvas.gc, pixel, x, y, width, height);
}

void draw_line(const Canvas& canvas, unsigned long pixel, int x0, int y0, int x1, int y1) {
  draw_line(canvas.display, canvas.drawable, canvas.gc, pixel, x0, y0, x1, y1);
}

void draw_text_line(const Canvas& canvas, const XFontStruct* font, unsigned long pixel, int x,
                    int baseline, const std::string& text) {
  draw_text_line(canvas.display, canvas.drawable, canvas.gc, font, pixel, x, baseline, text);
}

void draw_centred_text(const Canvas& canvas, const Style& style, int x0, int y0, int x1, int y1,
                       const std::string& text) {
  draw_centred_text(canvas.display, canvas.drawable, canvas.gc, style, x0, y0, x1, y1, text);
}

void fill_rounded_box(const Canvas& canvas, const Style& style, int x0, int y0, int x1, int y1) {
  fill_rounded_box(canvas.display, canvas.drawable, canvas.gc, style, x0, y0, x1, y1);
}

void outline_rounded_box(const Canvas& canvas, const Style& style, int x0, int y0, int x1, int y1) {
  outline_rounded_box(canvas.display, canvas.drawable, canvas.gc, style, x0, y0, x1, y1);
}

void draw_raised_box(const Canvas& canvas, const Style& style, int x0, int y0, int x1, int y1) {
  draw_raised_box(canvas.display, canvas.drawable, canvas.gc, style, x0, y0, x1, y1);
}

void flush_drawing(const Canvas& canvas) { XFlush(canvas.display); }

CanvasClip::CanvasClip(const Canvas& canvas, int x, int y, int width, int height)
    : display(canvas.display), gc(canvas.gc) {
  XRectangle box{static_cast<short>(x), static_cast<short>(y),
                 static_cast<unsigned short>(width > 0 ? width : 0),
                 static_cast<unsigned short>(height > 0 ? height : 0)};
  XSetClipRectangles(display, gc, 0, 0, &box, 1, Unsorted);
}

CanvasClip::~CanvasClip() { XSetClipMask(display, gc, None); }

int text_width(const Style& style, const std::string& text) { return text_width(style.font, text); }

int caption_margin(const Style& style) {
  if (!rounded_look_active()) return 2;
  return rounded_text_margin(style.font ? style.font->ascent + style.font->descent : 0);
}

int rounded_field_margin() {
  return round_half_away(std::min(40, std::max(0, rounded_style.radius_base)) *
                         rounded_style.text_pad_factor);
}
