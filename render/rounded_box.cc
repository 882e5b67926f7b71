// Plain shapes: a fill of rectangles and quarter arcs, an outline of lines and quarter arcs, in
// the style's pixels. The soft painting is tried first where the rounded look allows it.
#include "render/rounded_box.h"

#include <algorithm>

#include "frame/look_settings.h"
#include "render/box_look.h"
#include "render/paint_soft_box.h"
#include "render/window_canvas.h"

// Passes word from fill_rounded_box to the outline call that follows it. There is one record for
// all drawables and it does not say which one was filled, so the two calls must stay together.
LastSoftFill last_soft_fill;

namespace {

// X angles are in 1/64 degree; each corner is a quarter arc of a 2r square.
constexpr int quarter = 90 * 64;

// x and y are the top left of the 2r square around the corner's circle; start is the angle where
// its quarter begins, counted anticlockwise from three o'clock.
struct Corner {
  int x, y, start;
};

// Each square shares its outer corner with the box: for a box 0, 0, 100, 40 and r = 8, the bottom
// right square starts at (84, 24).
void corners(int x0, int y0, int x1, int y1, int r, Corner out[4]) {
  out[0] = {x0, y0, 90 * 64};                   // top left
  out[1] = {x1 - 2 * r, y0, 0};                 // top right
  out[2] = {x1 - 2 * r, y1 - 2 * r, 270 * 64};  // bottom right
  out[3] = {x0, y1 - 2 * r, 180 * 64};          // bottom left
}

// A widget's face carries half the shadow of a button's body.
constexpr double face_shadow = 0.5;
constexpr double raised_shadow = 1.0;

int32_t font_size(const Style& style) {
  return style.font != nullptr ? style.font->ascent + style.font->descent : 0;
}

bool soft_look(const Style& style) { return style.has_rgb && rounded_look_active(); }

// The caller must already have set `pixel` as the GC's foreground; here it only tells the canvas
// what was painted. Empty sizes return early because a negative one would become huge as unsigned.
void fill_rect(Display* display, Drawable drawable, GC gc, unsigned long pixel, int x, int y,
               int w, int h) {
  if (w <= 0 || h <= 0) return;
  XFillRectangle(display, drawable, gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
  canvas_note_fill(drawable, x, y, w, h, pixel);
}

void plain_fill(Display* display, Drawable drawable, GC gc, const Style& style, int x0, int y0,
                int x1, int y1) {
  const int w = x1 - x0, h = y1 - y0;
  const int r = style.radius;
  XSetForeground(display, gc, style.fill_pixel);
  // Two crossing rectangles leave just the corners to the arcs. If the radius reaches half the
  // shorter side, as 8 does at height 16, the box is filled with square corners instead.
  if (r > 0 && 2 * r < std::min(w, h)) {
    fill_rect(display, drawable, gc, style.fill_pixel, x0 + r, y0, w - 2 * r, h);
    fill_rect(display, drawable, gc, style.fill_pixel, x0, y0 + r, w, h - 2 * r);
    Corner c[4];
    corners(x0, y0, x1, y1, r, c);
    for (const Corner& k : c) {
      XFillArc(display, drawable, gc, k.x, k.y, 2u * r, 2u * r, k.start, quarter);
      // Must follow the rectangles: the square overlaps areas they have just noted, and an arc
      // paints only part of it, so no single colour can be recorded for it.
      canvas_forget_box(drawable, k.x, k.y, 2 * r, 2 * r);
    }
    return;
  }
  fill_rect(display, drawable, gc, style.fill_pixel, x0, y0, w, h);
}

}  // namespace

void fill_rounded_box(Display* display, Drawable drawable, GC gc, const Style& style, int x0,
                      int y0, int x1, int y1) {
  if (soft_look(style)) {
    const int32_t radius = face_radius(x1 - x0, y1 - y0, font_size(style));
    const BoxGradient gradient = box_gradient(style.fill_rgb);
    if (paint_soft_box(display, drawable, gc, x0, y0, x1, y1, radius, gradient.top, gradient.bottom,
                       style.border_rgb, face_shadow, std::nullopt)) {
      last_soft_fill = {true, x0, y0, x1, y1};
      return;
    }
  }
  // Recorded for the plain case too, so that an older soft fill of the same box cannot suppress
  // the outline this one needs.
  last_soft_fill = {false, x0, y0, x1, y1};
  plain_fill(display, drawable, gc, style, x0, y0, x1, y1);
}

void outline_rounded_box(Display* display, Drawable drawable, GC gc, const Style& style, int x0,
                         int y0, int x1, int y1) {
  const LastSoftFill last = last_soft_fill;
  // Cleared whatever happens next, so one soft fill excuses at most one outline.
  last_soft_fill.anti_aliased = false;
  if (last.anti_aliased && last.x0 == x0 && last.y0 == y0 && last.x1 == x1 && last.y1 == y1 &&
      style.border_width < 2)
    return;

  XSetForeground(display, gc, style.border_pixel);
  XGCValues values{};
  values.line_width = style.border_width;
  XChangeGC(display, gc, GCLineWidth, &values);

  const int r = style.radius;
  if (r <= 0) {
    XDrawRectangle(display, drawable, gc, x0, y0, static_cast<unsigned>(std::max(x1 - x0, 0)),
                   static_cast<unsigned>(std::max(y1 - y0, 0)));
    canvas_forget_outline(drawable, x0, y0, x1 - x0, y1 - y0, style.border_width);
    return;
  }
  const int lw = style.border_width;
  // Pairs each line with its canvas call, so the canvas does not keep stale pixels under a stroke.
  const auto line = [&](int ax, int ay, int bx, int by) {
    XDrawLine(display, drawable, gc, ax, ay, bx, by);
    canvas_forget_stroke(drawable, ax, ay, bx, by, lw);
  };
  line(x0 + r, y0, x1 - r, y0);
  line(x1, y0 + r, x1, y1 - r);
  line(x0, y0 + r, x0, y1 - r);
  line(x0 + r, y1, x1 - r, y1);
  Corner c[4];
  corners(x0, y0, x1, y1, r, c);
  for (const Corner& k : c) {
    XDrawArc(display, drawable, gc, k.x, k.y, 2u * r, 2u * r, k.start, quarter);
    // A wide stroke spills over both sides of its path, so the square grows by lw all round: r = 8
    // and lw = 2 give 20 pixels a side.
    canvas_forget_box(drawable, k.x - lw, k.y - lw, 2 * r + 2 * lw, 2 * r + 2 * lw);
  }
}

void draw_raised_box(Display* display, Drawable drawable, GC gc, const Style& style, int x0, int y0,
                     int x1, int y1) {
  if (soft_look(style)) {
    const int32_t radius = raised_radius(x1 - x0, y1 - y0, font_size(style));
    const BoxGradient gradient = box_gradient(style.fill_rgb);
    if (paint_soft_box(display, drawable, gc, x0, y0, x1, y1, radius, gradient.top, gradient.bottom,
                       style.border_rgb, raised_shadow, std::nullopt))
      return;  // last_soft_fill stays as it was
  }
  // A refused soft body does not go straight to plain shapes: fill_rounded_box tries a soft face
  // first, with its own radius and half the shadow, and the outline call then acts on that result.
  fill_rounded_box(display, drawable, gc, style, x0, y0, x1, y1);
  outline_rounded_box(display, drawable, gc, style, x0, y0, x1, y1);
}
