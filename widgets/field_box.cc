/*
 * Paints a field in two passes from two separate copies of its style, the face first and the
 * outline over it.
 */
#include "widgets/field_box.h"

void draw_field_box(const WidgetCore& field, const Style& base, Rgb face_rgb, Rgb focus_rgb) {
  const Canvas canvas = field.canvas();

  Style face = base;
  face.fill_rgb = face_rgb;
  face.fill_pixel = rgb_pixel(canvas, face_rgb);
  face.has_rgb = true;
  fill_rounded_box(canvas, face, field.x, field.y, field.right, field.bottom);

  // Copied from base, not from face, so an unfocused field keeps the style's own border.
  Style border = base;
  if (field.has_focus) {
    border.border_rgb = focus_rgb;
    border.border_pixel = rgb_pixel(canvas, focus_rgb);
    border.has_rgb = true;
    border.border_width = 2;
  }
  outline_rounded_box(canvas, border, field.x, field.y, field.right, field.bottom);
}
