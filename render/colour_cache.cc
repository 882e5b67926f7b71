/*
 * Turns RGB triples into X pixels, asking the server for a colour and answering repeats from a map
 * unless caching is off.
 */
#include "render/colour_cache.h"

#include "render/caching_switch.h"

ColourCache& colour_cache() {
  // Never destroyed: what it holds stays valid until the process is gone.
  static ColourCache& cache = *new ColourCache;
  return cache;
}

XColor colour_request(int red, int green, int blue) {
  XColor colour{};
  colour.red = static_cast<unsigned short>((red & 0xFF) << 8);
  colour.green = static_cast<unsigned short>((green & 0xFF) << 8);
  colour.blue = static_cast<unsigned short>((blue & 0xFF) << 8);
  colour.flags = DoRed | DoGreen | DoBlue;
  return colour;
}

unsigned long colour_pixel(Display* display, int screen, int red, int green, int blue) {
  const bool use_cache = !caching_is_disabled();
  // Masked just as colour_request masks, so inputs that give the same request share one entry:
  // (255, 128, 0) and (255, 384, 0) both pack to 0xFF8000.
  const uint32_t packed =
      (uint32_t(red & 0xFF) << 16) | (uint32_t(green & 0xFF) << 8) | uint32_t(blue & 0xFF);
  auto key = std::make_tuple(display, screen, packed);
  if (use_cache) {
    auto hit = colour_cache().pixels.find(key);
    if (hit != colour_cache().pixels.end()) return hit->second;
  }
  // XAllocColor writes the pixel into this same structure, and may change its channels to the
  // nearest the screen can show.
  XColor colour = colour_request(red, green, blue);
  if (!XAllocColor(display, DefaultColormap(display, screen), &colour))
    return BlackPixel(display, screen);
  if (use_cache) colour_cache().pixels[key] = colour.pixel;
  return colour.pixel;
}

unsigned long rgb_pixel(Display* display, int screen, Rgb rgb) {
  return colour_pixel(display, screen, rgb.red, rgb.green, rgb.blue);
}
