// What a widget's box looks like under the rounded look, from the look settings: its corner
// radius, which follows the font size and whether the box is large, and its gradient, a little
// lighter than the fill at the top and a little darker at the bottom.
#pragma once

#include <cstdint>

#include "frame/rgb.h"

struct BoxGradient {
  Rgb top;
  Rgb bottom;
};

// Each channel moved by `highlight` towards white at the top and by `shade` towards black at
// the bottom.
BoxGradient box_gradient(const Rgb& fill);

// The radius of an entry's or text view's face: the font size (at least radius_base, at most
// 40) times large_factor for a box 90 high or 300 wide or more, else times small_factor, then
// no more than half the shorter side and not negative. 8 for a 13-pixel font, 18 when large.
int32_t face_radius(int32_t width, int32_t height, int32_t font_size);

// The radius of a button's body: the font size as above times small_factor; when half the
// shorter side is smaller, that half (not negative).
int32_t raised_radius(int32_t width, int32_t height, int32_t font_size);
