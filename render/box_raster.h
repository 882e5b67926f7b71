// Soft rounded boxes rasterised on the client, without X: a box of a given size and corner
// radius with a vertical gradient, an outline band blended into its edge and a blurred shadow
// below it, as 32-bit pixels. Each pixel's coverage comes from the signed distance to the
// rounded box at the pixel's centre; the body of the box, where every pixel is fully covered,
// is filled row by row without computing any distance.
//
// raster_box_argb gives 0xAARRGGBB pixels (the colour not premultiplied) to be composited over
// what is already on screen; raster_box_opaque gives 0x00RRGGBB pixels already blended onto the
// BoxSpec's background, for when the screen's pixels cannot be read.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "frame/rgb.h"

// Everything a raster depends on; equal BoxSpecs give equal rasters.
struct BoxSpec {
  int32_t width = 0;  // the box itself, without the margin
  int32_t height = 0;
  int32_t radius = 0;
  int32_t soft_border_width = 0;  // width of the outline band inside the edge
  int32_t shadow_offset = 0;      // the shadow is the box moved down by this much
  int32_t shadow_blur = 0;        // distance over which the shadow fades
  double shadow_alpha = 0;        // peak shadow opacity; 0: no shadow
  Rgb top;                        // gradient colour of the box's first row
  Rgb bottom;                     // and of its last row
  Rgb border;                     // the outline band
  Rgb background;                 // what raster_box_opaque blends onto

  friend bool operator==(const BoxSpec&, const BoxSpec&) = default;
};

// The BoxSpec of a width x height box painted under the look settings: their outline band and
// shadow, the shadow's opacity times `shadow_factor`, the radius at most half the shorter side and
// not negative, and `background` for raster_box_opaque (without one, the look's background).
BoxSpec box_spec_for(int32_t width, int32_t height, int32_t radius, const Rgb& top,
                     const Rgb& bottom, const Rgb& border, double shadow_factor,
                     std::optional<Rgb> background);

// Raster columns left .. right - 1 and rows top .. bottom - 1.
struct RasterArea {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  bool empty() const { return left >= right || top >= bottom; }
  friend bool operator==(const RasterArea&, const RasterArea&) = default;
};

// Row-major pixels of (width + 2 margin) x (height + 2 margin); column c, row r is the box
// pixel (c - margin, r - margin).
struct BoxRaster {
  std::vector<uint32_t> pixels;
  int32_t width = 0;
  int32_t height = 0;
  int32_t margin = 0;
  // What compositing can skip, known without looking at the pixels again: outside `ink` every
  // pixel is fully transparent (for raster_box_opaque, `ink` is the whole raster); inside
  // `body`, the inside shortcut's rectangle, every pixel is opaque.
  RasterArea ink;
  RasterArea body;
};

// How far the raster reaches beyond the box on every side: room for the shadow's offset and
// blur, or 2 pixels of anti-aliasing when there is no shadow.
int32_t box_raster_margin(const BoxSpec& spec);

// Signed distance from the centre of pixel (x, y) to the edge of a width x height box with
// corners of `radius`: negative inside, 0 on the edge, positive outside.
double rounded_box_distance(int32_t width, int32_t height, int32_t radius, int32_t x, int32_t y);

BoxRaster raster_box_argb(const BoxSpec& spec);
BoxRaster raster_box_opaque(const BoxSpec& spec);

// One pixel of those rasters, at box pixel (x, y), always by the full computation: what the
// inside shortcut must agree with.
uint32_t box_pixel_argb(const BoxSpec& spec, int32_t x, int32_t y);
uint32_t box_pixel_opaque(const BoxSpec& spec, int32_t x, int32_t y);
