#include "widgets/field_box.h"

#include <vector>

#include "render/plot_raster.h"

namespace {

// Under the rounded look the focus outline is the face's own edge at its own radius, two pixels
// wide and anti-aliased over the face as painted, so that no part of the face's softer band shows
// outside it. False where the face's pixels are not known; the plain outline is drawn then.
bool draw_soft_focus_outline(const Canvas& canvas, const WidgetCore& field, const Style& face,
                             Rgb colour) {
  const int w = field.width(), h = field.height();
  if (!rounded_look_active() || !face.has_rgb || w <= 4 || h <= 4) return false;
  std::vector<uint32_t> body;
  if (!drawn_pixels(canvas, field.x, field.y, w, h, body)) return false;
  PlotRaster raster(w, h, std::move(body));
  constexpr double ring_width = 2.0;
  const double middle = ring_width / 2;  // the ring's outer side on the face's edge
  stroke_rounded_rect(raster, middle, middle, w - middle, h - middle,
                      field_box_radius(face, w, h) - middle, ring_width, colour);
  return put_pixels(canvas, field.x, field.y, w, h, raster.words);
}

}  // namespace

void draw_field_box(const WidgetCore& field, const Style& base, Rgb face_rgb, Rgb focus_rgb) {
  const Canvas canvas = field.canvas();

  Style face = base;
  face.fill_rgb = face_rgb;
  face.fill_pixel = rgb_pixel(canvas, face_rgb);
  face.has_rgb = true;
  fill_rounded_box(canvas, face, field.x, field.y, field.right, field.bottom);

  if (field.has_focus && draw_soft_focus_outline(canvas, field, face, focus_rgb)) {
    // Closes the face as the outline would; over a soft face it draws nothing more.
    outline_rounded_box(canvas, base, field.x, field.y, field.right, field.bottom);
    return;
  }
  Style border = base;
  if (field.has_focus) {
    border.border_rgb = focus_rgb;
    border.border_pixel = rgb_pixel(canvas, focus_rgb);
    border.has_rgb = true;
    border.border_width = 2;
  }
  outline_rounded_box(canvas, border, field.x, field.y, field.right, field.bottom);
}
