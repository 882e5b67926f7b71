// A colour as three 0..255 channels, kept as ints so that blending code can compute with them.
#pragma once

#include <cstdint>

struct Rgb {
  int32_t red = 0;
  int32_t green = 0;
  int32_t blue = 0;

  friend bool operator==(const Rgb&, const Rgb&) = default;
};
