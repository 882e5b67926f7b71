/*
 * Turns pointer and key input into clicks and paints the button from the state that input leaves
 * behind. The input methods return whether they took the event and do no drawing themselves, so a
 * changed flag shows at the next draw(). Drawing adjusts a local copy of the named style step by
 * step, first the colours and then the painting, so the shared style keeps its values.
 */
#include "widgets/button.h"

#include <X11/keysym.h>

#include <utility>

#include "render/draw.h"
#include "widgets/button_look.h"
#include "widgets/theme_colour.h"

Button::Button(std::string caption, int x_, int y_, int width, int height)
    : WidgetCore("GtkButton", std::move(caption), x_, y_, width, height),
      focus_rgb(theme_colour(&Palette::accent, {60, 120, 200})) {}

bool Button::press(int px, int py, int pointer_button) {
  if (!visible || !rounded_hit_test(*this, px, py)) return false;
  if (!sensitive || pointer_button != 1) return false;
  has_focus = true;
  pressed = true;
  return true;
}

bool Button::release(int px, int py, int pointer_button) {
  if (!pressed || pointer_button != 1) return false;
  // Cleared before on_click runs, so a callback that draws the button or reads its state finds it
  // released.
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
  } else if (hovered && sensitive && style.has_rgb) {
    style.fill_rgb = hover_face_rgb(style.fill_rgb, style.text_rgb);
    style.fill_pixel = rgb_pixel(canvas, style.fill_rgb);
  }
  // This comes after the pressed and hover steps because contrast is judged against the final
  // face. An insensitive caption skips it and keeps insensitive_rgb.
  if (style.has_rgb && sensitive) {
    // The caption readable on the face as it is drawn, where the palette's text is not.
    style.text_rgb = readable_text_rgb(style.text_rgb, face_colours(style.fill_rgb));
    style.text_pixel = rgb_pixel(canvas, style.text_rgb);
  }
  draw_raised_box(canvas, style, x, y, right, bottom);
  if (default_frame) {
    // Sizes under 3 become 0, so no negative size is passed on; a width of 80 gives 78.
    const int w = width() < 3 ? 0 : width() - 2;
    const int h = height() < 3 ? 0 : height() - 2;
    outline_box(canvas, style.border_pixel, x + 1, y + 1, w, h);
  }
  if (has_focus) draw_focus_ring(*this, style, focus_rgb);
  draw_centred_text(canvas, style, x, y, right, bottom, text);
  flush_drawing(canvas);
}
