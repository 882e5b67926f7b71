/*
 * Both answers come from the screen data Xlib received when the connection was opened, so neither
 * call waits for the server.
 */
#include "render/default_screen.h"

#include <algorithm>

void limit_to_screen(Display* display, int32_t& width, int32_t& height) {
  const int screen = DefaultScreen(display);
  width = std::min<int32_t>(width, DisplayWidth(display, screen));
  height = std::min<int32_t>(height, DisplayHeight(display, screen));
}

bool soft_box_screen(Display* display) {
  const int screen = DefaultScreen(display);
  const Visual* visual = DefaultVisual(display, screen);
  // A 24-bit visual with red and blue swapped passes the depth test, so the masks are compared
  // too.
  return visual->c_class == TrueColor && DefaultDepth(display, screen) >= 24 &&
         visual->red_mask == 0xFF0000 && visual->green_mask == 0x00FF00 &&
         visual->blue_mask == 0x0000FF;
}
