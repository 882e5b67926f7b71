// 8-bit RGB colours turned into X pixels of a screen's default colormap. Allocated pixels are
// remembered per display, screen and colour; a failed allocation gives black and is retried.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <map>
#include <tuple>

#include "frame/rgb.h"

struct ColourCache {
  // (display, screen, 0xRRGGBB of the low 8 bits of each channel) -> pixel
  std::map<std::tuple<Display*, int, uint32_t>, unsigned long> pixels;
};

// The process-wide cache, created on first use.
ColourCache& colour_cache();

// The request sent for a colour: each channel's low 8 bits times 256 (255 -> 0xFF00), all three
// channels flagged.
XColor colour_request(int red, int green, int blue);

unsigned long colour_pixel(Display* display, int screen, int red, int green, int blue);
unsigned long rgb_pixel(Display* display, int screen, Rgb rgb);
