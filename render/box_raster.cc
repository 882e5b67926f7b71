// Both rasterisers walk the same geometry: for every raster pixel either the inside shortcut
// (the row colour, fully covered) or the shadow, the coverage and the outline band from two
// distances. They differ only in how a pixel is packed: with its alpha for compositing, or
// already blended onto a known background.
#include "render/box_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "render/rounding.h"

namespace {

struct Channels {
  int32_t c[3];
};

Channels channels_of(const Rgb& rgb) { return {{rgb.red, rgb.green, rgb.blue}}; }

uint32_t channel_byte(int32_t value) { return static_cast<uint32_t>(std::clamp(value, 0, 255)); }

uint32_t pack_rgb(const Channels& colour) {
  return channel_byte(colour.c[0]) << 16 | channel_byte(colour.c[1]) << 8 |
         channel_byte(colour.c[2]);
}

// What the full computation finds for one pixel outside the shortcut.
struct EdgeSample {
  double coverage;  // 0..1, how much of the pixel the box covers
  double shadow;    // opacity of the shadow under the pixel
  Channels colour;  // the row colour moved towards the border in the outline band
};

struct Geometry {
  const BoxSpec& spec;
  double blur;  // at least 1

  explicit Geometry(const BoxSpec& s)
      : spec(s), blur(s.shadow_blur > 0 ? static_cast<double>(s.shadow_blur) : 1.0) {}

  EdgeSample sample(int32_t x, int32_t y, const Channels& row) const {
    const int32_t w = spec.width, h = spec.height, r = spec.radius, b = spec.soft_border_width;
    EdgeSample out{0.0, 0.0, row};
    if (spec.shadow_alpha > 0) {
      double s = 0.5 - rounded_box_distance(w, h, r, x, y - spec.shadow_offset) / blur;
      s = std::clamp(s, 0.0, 1.0);
      out.shadow = spec.shadow_alpha * s * s * (3 - 2 * s);
    }
    const double d = rounded_box_distance(w, h, r, x, y);
    out.coverage = std::clamp(0.5 - d, 0.0, 1.0);
    if (out.coverage > 0 && b > 0 && d > -b) {
      const double k = std::clamp((d + b) / b, 0.0, 1.0);
      const Channels border = channels_of(spec.border);
      for (int i = 0; i < 3; ++i)
        out.colour.c[i] = round_half_away(row.c[i] + (border.c[i] - row.c[i]) * k);
    }
    return out;
  }
};

// The inside shortcut's pixels, in raster coordinates: r < x < w - r - 1, b < x < w - b - 1 and
// b < y < h - b - 1. There the box covers every pixel fully and the band is more than a pixel
// away, so each pixel is its row colour.
RasterArea shortcut_area(const BoxSpec& spec, int32_t margin, int32_t width, int32_t height) {
  const int64_t w = spec.width, h = spec.height, r = spec.radius, b = spec.soft_border_width;
  const int64_t left = std::max<int64_t>(std::max(r, b) + 1 + margin, 0);
  const int64_t right = std::min<int64_t>(std::min(w - r - 1, w - b - 1) + margin, width);
  const int64_t top = std::max<int64_t>(b + 1 + margin, 0);
  const int64_t bottom = std::min<int64_t>(h - b - 1 + margin, height);
  if (left >= right || top >= bottom) return {};
  return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
          static_cast<int32_t>(bottom)};
}

// The smallest area holding every pixel that is not 0.
RasterArea area_not_transparent(const BoxRaster& raster) {
  RasterArea area{raster.width, raster.height, 0, 0};
  for (int32_t row = 0; row < raster.height; ++row) {
    const uint32_t* line = raster.pixels.data() + static_cast<size_t>(row) * raster.width;
    int32_t first = 0;
    while (first < raster.width && line[first] == 0) ++first;
    if (first == raster.width) continue;
    int32_t last = raster.width - 1;
    while (line[last] == 0) --last;
    area.left = std::min(area.left, first);
    area.right = std::max(area.right, last + 1);
    area.top = std::min(area.top, row);
    area.bottom = row + 1;
  }
  if (area.empty()) return {};
  return area;
}

// Packs a pixel for compositing: the colour with its alpha, over a black shadow.
struct ArgbPacking {
  uint32_t inside(const Channels& row) const { return 0xFF000000u | pack_rgb(row); }
  RasterArea ink(const BoxRaster& raster) const { return area_not_transparent(raster); }
  uint32_t edge(const EdgeSample& p) const {
    if (p.coverage == 0) {
      if (p.shadow == 0) return 0;
      return static_cast<uint32_t>(round_half_away(255 * p.shadow)) << 24;
    }
    const double alpha = p.shadow * (1 - p.coverage) + p.coverage;
    Channels out;
    for (int i = 0; i < 3; ++i) out.c[i] = round_half_away(p.colour.c[i] * p.coverage / alpha);
    return static_cast<uint32_t>(round_half_away(255 * alpha)) << 24 | pack_rgb(out);
  }
};

// Packs a pixel already blended onto the BoxSpec's background.
struct OpaquePacking {
  Channels background;
  uint32_t inside(const Channels& row) const { return pack_rgb(row); }
  RasterArea ink(const BoxRaster& raster) const { return {0, 0, raster.width, raster.height}; }
  uint32_t edge(const EdgeSample& p) const {
    Channels shadowed;
    for (int i = 0; i < 3; ++i) shadowed.c[i] = round_half_away(background.c[i] * (1 - p.shadow));
    if (p.coverage == 0) return pack_rgb(shadowed);
    Channels out;
    for (int i = 0; i < 3; ++i)
      out.c[i] = round_half_away(shadowed.c[i] + (p.colour.c[i] - shadowed.c[i]) * p.coverage);
    return pack_rgb(out);
  }
};

// The gradient colour of box row y; rows above and below the box take the end colours.
Channels row_colour(const BoxSpec& spec, int32_t y) {
  double t = 0;
  if (spec.height >= 2) t = std::clamp(static_cast<double>(y) / (spec.height - 1), 0.0, 1.0);
  const Channels top = channels_of(spec.top), bottom = channels_of(spec.bottom);
  Channels out;
  for (int i = 0; i < 3; ++i) out.c[i] = round_half_away(top.c[i] + (bottom.c[i] - top.c[i]) * t);
  return out;
}

template <typename Packing>
BoxRaster rasterise(const BoxSpec& spec, const Packing& packing) {
  BoxRaster raster;
  const int32_t margin = box_raster_margin(spec);
  // Sizes in 64 bits: a BoxSpec with absurd values gives an empty raster, never an overflow.
  const int64_t width = int64_t{spec.width} + 2 * int64_t{margin};
  const int64_t height = int64_t{spec.height} + 2 * int64_t{margin};
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return raster;
  raster.margin = margin;
  raster.width = static_cast<int32_t>(width);
  raster.height = static_cast<int32_t>(height);
  raster.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);

  const Geometry geometry(spec);
  raster.body = shortcut_area(spec, margin, raster.width, raster.height);
  const RasterArea& body = raster.body;
  for (int32_t row = 0; row < raster.height; ++row) {
    const int32_t y = row - margin;
    const Channels colour = row_colour(spec, y);
    const bool body_row = !body.empty() && row >= body.top && row < body.bottom;
    uint32_t* out = raster.pixels.data() + static_cast<size_t>(row) * raster.width;
    for (int32_t column = 0; column < raster.width; ++column) {
      if (body_row && column == body.left) {
        std::fill(out + body.left, out + body.right, packing.inside(colour));
        column = body.right - 1;
        continue;
      }
      out[column] = packing.edge(geometry.sample(column - margin, y, colour));
    }
  }
  raster.ink = packing.ink(raster);
  return raster;
}

}  // namespace

int32_t box_raster_margin(const BoxSpec& spec) {
  if (spec.shadow_alpha > 0) return std::abs(spec.shadow_offset) + spec.shadow_blur + 2;
  return 2;
}

double rounded_box_distance(int32_t width, int32_t height, int32_t radius, int32_t x, int32_t y) {
  const double half_w = width / 2.0, half_h = height / 2.0;
  const double qx = std::fabs(x + 0.5 - half_w) - (half_w - radius);
  const double qy = std::fabs(y + 0.5 - half_h) - (half_h - radius);
  const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - radius;
}

BoxRaster raster_box_argb(const BoxSpec& spec) { return rasterise(spec, ArgbPacking{}); }

BoxRaster raster_box_opaque(const BoxSpec& spec) {
  return rasterise(spec, OpaquePacking{channels_of(spec.background)});
}

uint32_t box_pixel_argb(const BoxSpec& spec, int32_t x, int32_t y) {
  return ArgbPacking{}.edge(Geometry(spec).sample(x, y, row_colour(spec, y)));
}

uint32_t box_pixel_opaque(const BoxSpec& spec, int32_t x, int32_t y) {
  const OpaquePacking packing{channels_of(spec.background)};
  return packing.edge(Geometry(spec).sample(x, y, row_colour(spec, y)));
}
