/*
 * Picks the hover colour by trying ever stronger mixes, and paints the focus ring into a copy of
 * the body's drawn pixels, which it then puts back whole.
 */
#include "widgets/button_look.h"

#include <vector>

#include "render/plot_raster.h"

Rgb hover_face_rgb(Rgb fill, Rgb text) {
  constexpr int steps = 20;
  for (Rgb towards : {Rgb{255, 255, 255}, text})
    for (int step = 1; step <= steps; ++step) {
      const Rgb mix = mix_rgb(fill, towards, static_cast<double>(step) / steps);
      if (channel_change(mix, fill) >= hover_channel_change) return mix;
    }
  // Reached only when no mix towards white or `text` differs enough; the face then stays as it
  // was.
  return fill;
}

void draw_focus_ring(const WidgetCore& widget, const Style& style, Rgb colour) {
  const Canvas canvas = widget.canvas();
  const int inset = focus_ring_inset;
  const int w = widget.width(), h = widget.height();
  std::vector<uint32_t> body;
  if (rounded_look_active() && style.has_rgb &&
      drawn_pixels(canvas, widget.x, widget.y, w, h, body)) {
    PlotRaster raster(w, h, std::move(body));
    const double radius = raised_box_radius(style, w, h) - inset;
    constexpr double ring_width = 2.0;
    // The ring's middle one pixel inside the inset, so that it covers the two pixels there.
    const double middle = inset + ring_width / 2;
    // With inset 3 and width 2, middle is 4, so on an 80 pixel wide button the stroke is centred
    // on 4 and 76.
    stroke_rounded_rect(raster, middle, middle, w - middle, h - middle, radius - ring_width / 2,
                        ring_width, colour);
    if (put_pixels(canvas, widget.x, widget.y, w, h, raster.words)) return;
  }
  outline_box(canvas, rgb_pixel(canvas, colour), widget.x + inset, widget.y + inset, w - 2 * inset,
              h - 2 * inset);
}
