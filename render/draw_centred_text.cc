/*
 * Cuts a caption to the room between its margins, centres it both ways in the box and draws it
 * with the style's font and colour.
 */
#include "render/draw_centred_text.h"

#include "frame/look_settings.h"
#include "render/elide_text.h"
#include "render/rounding.h"
#include "render/text_margin.h"
#include "render/text_width.h"
#include "render/window_canvas.h"

void draw_centred_text(Display* display, Drawable drawable, GC gc, const Style& style, int x0,
                       int y0, int x1, int y1, const std::string& text) {
  if (style.font == nullptr || text.empty()) return;
  const XFontStruct* font = style.font;
  const int pad = rounded_look_active() ? rounded_text_margin(font->ascent + font->descent) : 2;
  const std::string shown = elide_text(style, text, (x1 - x0) - 2 * pad);
  if (shown.empty()) return;

  XSetFont(display, gc, font->fid);
  XSetForeground(display, gc, style.text_pixel);

  const int w = text_width(font, shown);
  int x = x0 + pad;
  // Centred when that leaves at least the margin on the left: a 40 pixel caption in a box from 0
  // to 100 starts at 30.
  if ((x1 - x0) - w >= 0) {
    int half = (x1 - x0 - w) / 2;
    if (half >= pad) x = x0 + half;
  }
  int right_aligned = x1 - pad - w;
  if (right_aligned >= x0 + pad && right_aligned < x) x = right_aligned;

  // Centres ascent and descent together: in a box from 0 to 20, an ascent of 11 and a descent of 3
  // put the baseline at 28 / 2 = 14, with 3 pixels free above and below.
  const int baseline = y0 + floor_half(y1 - y0 + font->ascent - font->descent);
  XDrawString(display, drawable, gc, x, baseline, shown.data(), static_cast<int>(shown.size()));
  canvas_forget_text(drawable, font, x, baseline, shown.data(), static_cast<int>(shown.size()));
}
