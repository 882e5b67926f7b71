/*
 * Turns calls made on a Canvas into calls of the primitives that take a display, drawable and GC,
 * and adds what depends on font and look: cut text, face colours, radii and margins. The
 * primitives change the shared GC's font, foreground and line width as they go, so no call may
 * rely on what an earlier one left there. Row colours come from the record of the last soft fill,
 * and drawn pixels from the window's record.
 */
#include "render/draw.h"

#include <algorithm>
#include <utility>

#include "render/box_look.h"
#include "render/colour_cache.h"
#include "render/draw_centred_text.h"
#include "render/draw_primitives.h"
#include "render/elide_text.h"
#include "render/rounded_box.h"
#include "render/text_margin.h"
#include "render/text_width.h"
#include "render/window_canvas.h"

// The pixel belongs to the registry's display and screen, so canvas.display has to be that same
// connection when the pixel is drawn with.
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

void draw_fitted_line(const Canvas& canvas, const XFontStruct* font, unsigned long pixel, int x,
                      int baseline, const std::string& text, int max_width) {
  if (font == nullptr) return;
  const FittedLine fitted = fit_line(font, text, max_width);
  if (!fitted.head.empty()) draw_text_line(canvas, font, pixel, x, baseline, fitted.head);
  if (!fitted.elided) return;
  // Three dots spread over the cell, on the baseline, as the fixed fonts draw U+2026.
  const int cell = ellipsis_width(font);
  // A tenth of the ascent, but at least one pixel: an ascent of 18 gives 1.8, rounded to 2.
  const int dot = std::max(1, round_half_away(font->ascent / 10.0));
  const int left = x + text_width(font, fitted.head);
  // The dots are centred at 1/6, 3/6 and 5/6 of the cell: a cell of 12 puts them 2, 6 and 10
  // pixels past the head.
  for (int i = 0; i < 3; ++i)
    fill_box(canvas, pixel, left + cell * (2 * i + 1) / 6 - (dot - 1) / 2, baseline - dot, dot,
             dot);
}

bool put_pixels(const Canvas& canvas, int x, int y, int width, int height,
                const std::vector<uint32_t>& words, const void* kept_for) {
  // Multiplied as size_t so that a large picture cannot overflow int. A negative side counts as 0,
  // and the primitive then draws nothing and answers true.
  if (words.size() <
      static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)))
    return false;
  return put_pixels(canvas.display, canvas.drawable, canvas.gc, x, y, width, height, words.data(),
                    kept_for);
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

std::vector<Rgb> painted_face_rows(const Style& style, int x0, int y0, int x1, int y1) {
  const int height = std::max(y1 - y0, 0);
  std::vector<Rgb> rows(static_cast<size_t>(height), style.fill_rgb);
  const LastSoftFill& last = last_soft_fill;
  // The record describes one box, the last filled; with other edges, or a fill that was not
  // anti-aliased, the rows keep the flat fill colour.
  if (!last.anti_aliased || last.x0 != x0 || last.y0 != y0 || last.x1 != x1 || last.y1 != y1)
    return rows;
  // As the soft box's raster colours its rows: row y at y / (height - 1) of the way down.
  const BoxGradient gradient = box_gradient(style.fill_rgb);
  for (int y = 0; y < height; ++y) {
    // Five rows give 0, 0.25, 0.5, 0.75 and 1; a single row would divide by zero, so it takes the
    // top colour.
    const double t = height >= 2 ? static_cast<double>(y) / (height - 1) : 0.0;
    rows[static_cast<size_t>(y)] = mix_rgb(gradient.top, gradient.bottom, t);
  }
  return rows;
}

int raised_box_radius(const Style& style, int width, int height) {
  return raised_radius(width, height, style.font ? style.font->ascent + style.font->descent : 0);
}

int field_box_radius(const Style& style, int width, int height) {
  return face_radius(width, height, style.font ? style.font->ascent + style.font->descent : 0);
}

bool drawn_pixels(const Canvas& canvas, int x, int y, int width, int height,
                  std::vector<uint32_t>& words) {
  const WindowCanvas* record = pixels_of(canvas.drawable);
  if (record == nullptr || width <= 0 || height <= 0) return false;
  // Read into a local buffer first, so that the caller's words stay untouched when a pixel turns
  // out to be unknown.
  std::vector<uint32_t> read(static_cast<size_t>(width) * static_cast<size_t>(height));
  canvas_read(*record, x, y, width, height, read.data());
  for (uint32_t word : read)
    if (word & unknown_pixel) return false;
  words = std::move(read);
  return true;
}

FaceColours face_colours(Rgb fill) {
  if (!rounded_look_active()) return {fill, fill};
  const BoxGradient gradient = box_gradient(fill);
  return {gradient.top, gradient.bottom};
}

void flush_drawing(const Canvas& canvas) { XFlush(canvas.display); }

CanvasClip::CanvasClip(const Canvas& canvas, int x, int y, int width, int height)
    : display(canvas.display), gc(canvas.gc) {
  // XRectangle has 16-bit fields, so the position must fit a short and the sides an unsigned
  // short. A side of 0 or less gives an empty rectangle, which clips everything away.
  XRectangle box{static_cast<short>(x), static_cast<short>(y),
                 static_cast<unsigned short>(width > 0 ? width : 0),
                 static_cast<unsigned short>(height > 0 ? height : 0)};
  XSetClipRectangles(display, gc, 0, 0, &box, 1, Unsorted);
}

// Drops the clip instead of restoring an earlier one, so clips do not nest: the end of an inner
// one lifts the outer one too.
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
