#include "widgets/button.h"

#include <X11/keysym.h>

#include <utility>

#include "render/draw.h"

Button::Button(std::string caption, int x_, int y_, int width, int height)
    : WidgetCore("GtkButton", std::move(caption), x_, y_, width, height) {}

bool Button::press(int px, int py, int pointer_button) {
  if (!visible || !rounded_hit_test(*this, px, py)) return false;
  if (!sensitive || pointer_button != 1) return false;
  has_focus = true;
  pressed = true;
  return true;
}

bool Button::release(int px, int py, int pointer_button) {
  if (!pressed || pointer_button != 1) return false;
  pressed = false;
  if (!visible || !rounded_hit_test(*this, px, py)) return true;  // the click is cancelled
  // Pressed while sensitive is enough: the release does not look at `sensitive` again.
  if (on_click) on_click();
  return true;
}

bool Button::key(KeySym keysym) {
  if (!has_focus || !sensitive) return false;
  if (keysym != XK_Return && keysym != XK_space) return false;  // keypad Enter does not click
  if (on_click) on_click();
  return true;
}

void Button::draw() {
  if (!visible) return;
  const Canvas canvas = this->canvas();
  Style style = styles->find_style(style_name);
  if (!sensitive) {
    style.text_pixel = rgb_pixel(canvas, insensitive_rgb);
    style.text_rgb = insensitive_rgb;
    style.has_rgb = true;
  }
  if (pressed) {
    std::swap(style.fill_pixel, style.active_pixel);
    style.fill_rgb = style.active_rgb;
  }
  draw_raised_box(canvas, style, x, y, right, bottom);
  if (default_frame) {
    const int w = width() < 3 ? 0 : width() - 2;
    const int h = height() < 3 ? 0 : height() - 2;
    outline_box(canvas, style.border_pixel, x + 1, y + 1, w, h);
  }
  draw_centred_text(canvas, style, x, y, right, bottom, text);
  if (has_focus) outline_box(canvas, style.border_pixel, x + 3, y + 3, width() - 6, height() - 6);
  flush_drawing(canvas);
}
