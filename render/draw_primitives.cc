/*
 * Draws with Xlib and then brings the window's pixel record up to date. Fills and pictures have
 * known colours and are written into it, while text, lines and outlines make it forget pixels.
 * Drawing on the window without these calls would leave the record out of step.
 */
#include "render/draw_primitives.h"

#include "render/default_screen.h"
#include "render/kept_pictures.h"
#include "render/window_canvas.h"
#include "render/word_image.h"

// The font must not be null, since its fid is read untested; draw_fitted_line returns before this
// call when it has none.
void draw_text_line(Display* display, Drawable drawable, GC gc, const XFontStruct* font,
                    unsigned long pixel, int x, int baseline, const std::string& text) {
  XSetFont(display, gc, font->fid);
  XSetForeground(display, gc, pixel);
  XDrawString(display, drawable, gc, x, baseline, text.data(), static_cast<int>(text.size()));
  canvas_forget_text(drawable, font, x, baseline, text.data(), static_cast<int>(text.size()));
}

void fill_box(Display* display, Drawable drawable, GC gc, unsigned long pixel, int x, int y,
              int width, int height) {
  // A negative side cast to unsigned would become a huge one, so such boxes stop here.
  if (width <= 0 || height <= 0) return;
  XSetForeground(display, gc, pixel);
  XFillRectangle(display, drawable, gc, x, y, static_cast<unsigned>(width),
                 static_cast<unsigned>(height));
  canvas_note_fill(drawable, x, y, width, height, pixel);
}

namespace {

// Line width 0 is the server's one-pixel line, which draws both end points.
void thin_lines(Display* display, GC gc, unsigned long pixel) {
  XSetForeground(display, gc, pixel);
  XGCValues values{};
  values.line_width = 0;
  // The mask makes GCLineWidth the one field taken from values; its other zeros are ignored.
  XChangeGC(display, gc, GCLineWidth, &values);
}

}  // namespace

void draw_line(Display* display, Drawable drawable, GC gc, unsigned long pixel, int x0, int y0,
               int x1, int y1) {
  thin_lines(display, gc, pixel);
  XDrawLine(display, drawable, gc, x0, y0, x1, y1);
  canvas_forget_stroke(drawable, x0, y0, x1, y1, 0);
}

void outline_box(Display* display, Drawable drawable, GC gc, unsigned long pixel, int x, int y,
                 int width, int height) {
  thin_lines(display, gc, pixel);
  XDrawRectangle(display, drawable, gc, x, y, static_cast<unsigned>(width > 0 ? width : 0),
                 static_cast<unsigned>(height > 0 ? height : 0));
  canvas_forget_outline(drawable, x, y, width, height, 0);
}

bool put_pixels(Display* display, Drawable drawable, GC gc, int x, int y, int width, int height,
                const uint32_t* words, const void* kept_for) {
  // An empty picture counts as put, so the caller does not fall back to plain shapes.
  if (width <= 0 || height <= 0) return true;
  if (!soft_box_screen(display)) return false;
  if (kept_for != nullptr) {
    if (!put_kept_picture(display, drawable, gc, x, y, width, height, words, kept_for))
      return false;
  } else {
    // The image is needed only until XPutImage returns, as Xlib has by then copied or sent the
    // words.
    XImage* image = word_image(display, words, width, height);
    if (image == nullptr) return false;
    XPutImage(display, drawable, gc, image, 0, 0, x, y, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    free_word_image(image);
  }
  // Both routes meet here once the picture is put; a false return above skips the record.
  if (WindowCanvas* canvas = pixels_of(drawable))
    canvas_put(*canvas, x, y, width, height, words, static_cast<size_t>(width));
  return true;
}
