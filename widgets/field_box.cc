#include "widgets/field_box.h"

#include "render/colour_cache.h"
#include "render/rounded_box.h"

void draw_field_box(const WidgetCore& field, const Style& base, Rgb face_rgb, Rgb focus_rgb) {
  Display* const dpy = field.styles->display;
  const int scr = field.styles->screen;

  Style face = base;
  face.fill_rgb = face_rgb;
  face.fill_pixel = rgb_pixel(dpy, scr, face_rgb);
  face.has_rgb = true;
  fill_rounded_box(field.display, field.window, field.gc, face, field.x, field.y, field.right,
                   field.bottom);

  Style border = base;
  if (field.has_focus) {
    border.border_rgb = focus_rgb;
    border.border_pixel = rgb_pixel(dpy, scr, focus_rgb);
    border.has_rgb = true;
    border.border_width = 2;
  }
  outline_rounded_box(field.display, field.window, field.gc, border, field.x, field.y, field.right,
                      field.bottom);
}
