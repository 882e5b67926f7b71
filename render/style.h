// A named drawing style: four colours (as X pixels and as Rgb for blending), corner radius,
// outline width and a core font. Widgets get a fresh copy for every draw and may change it.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>

#include "frame/rgb.h"

// Default-constructed, a Style is the blank style: black everywhere, no font, width 1.
struct Style {
  unsigned long fill_pixel = 0;    // background of a widget's box
  unsigned long active_pixel = 0;  // fill of a pressed button
  unsigned long border_pixel = 0;  // outline
  unsigned long text_pixel = 0;    // text
  Rgb fill_rgb;
  Rgb active_rgb;
  Rgb border_rgb;
  Rgb text_rgb;
  bool has_rgb = false;  // the four Rgb fields are valid (needed for blending)
  int32_t radius = 0;    // corner radius of the plain rounded shapes
  int32_t border_width = 1;
  XFontStruct* font = nullptr;  // owned by the font cache; never freed
  std::string name;
};
