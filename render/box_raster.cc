// Both rasterisers walk the same geometry: for every raster pixel either the inside shortcut
// (the row colour, fully covered) or the shadow, the coverage and the outline band from two
// distances. They differ only in how a pixel is packed: with its alpha for compositing, or
// already blended onto a known background.
#include "render/box_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "frame/look_settings.h"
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

// How far pixel coordinate `position` lies beyond the straight part of a box side of `length`
// with corners of `radius`, measured at the pixel's centre; the left and right (or top and
// bottom) halves of the box mirror each other exactly.
double beyond_straight(int32_t position, int32_t length, int32_t radius) {
  const double half = length / 2.0;
  return std::fabs(position + 0.5 - half) - (half - radius);
}

// The signed distance from the two offsets beyond the straight parts.
double distance_beyond(double qx, double qy, int32_t radius) {
  const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - radius;
}

struct Geometry {
  const BoxSpec& spec;
  double blur;  // at least 1

  explicit Geometry(const BoxSpec& s)
      : spec(s), blur(s.shadow_blur > 0 ? static_cast<double>(s.shadow_blur) : 1.0) {}

  bool has_shadow() const { return spec.shadow_alpha > 0; }

  // The pixel from its distance to the box, d, and to the shadow's box, shadow_d (read only
  // when there is a shadow).
  EdgeSample shade(double d, double shadow_d, const Channels& row) const {
    const int32_t b = spec.soft_border_width;
    EdgeSample out{0.0, 0.0, row};
    if (has_shadow()) {
      double s = 0.5 - shadow_d / blur;
      s = std::clamp(s, 0.0, 1.0);
      out.shadow = spec.shadow_alpha * s * s * (3 - 2 * s);
    }
    out.coverage = std::clamp(0.5 - d, 0.0, 1.0);
    if (out.coverage > 0 && b > 0 && d > -b) {
      const double k = std::clamp((d + b) / b, 0.0, 1.0);
      const Channels border = channels_of(spec.border);
      for (int i = 0; i < 3; ++i)
        out.colour.c[i] = round_half_away(row.c[i] + (border.c[i] - row.c[i]) * k);
    }
    return out;
  }

  EdgeSample sample(int32_t x, int32_t y, const Channels& row) const {
    const int32_t w = spec.width, h = spec.height, r = spec.radius;
    const double shadow_d =
        has_shadow() ? rounded_box_distance(w, h, r, x, y - spec.shadow_offset) : 0.0;
    return shade(rounded_box_distance(w, h, r, x, y), shadow_d, row);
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

bool same_colour(const Channels& a, const Channels& b) {
  return a.c[0] == b.c[0] && a.c[1] == b.c[1] && a.c[2] == b.c[2];
}

// What a column's pixels share in the rows where neither the box's nor the shadow's distance
// depends on the row (the straight sides): both distances, and the last pixel made from them.
struct ColumnProfile {
  bool known = false;
  double d = 0, shadow_d = 0;
  bool has_pixel = false;
  Channels colour{};
  uint32_t pixel = 0;
};

// Up to this size every offset is a multiple of 0.5 whose square a double holds exactly.
constexpr int64_t largest_exact_side = int64_t{1} << 20;

// Every pixel outside the shortcut depends only on the row colour and the two distances, and
// those follow from qx (the column's offset beyond the straight part) and the row's qy and
// shadow qy. That is what makes three kinds of reuse exact, each giving the very bits the
// per-pixel computation gives:
// - the halves mirror each other, so only the left half is worked out;
// - where qx <= min(qy, shadow qy, 0) neither distance depends on qx: one pixel fills the row's
//   middle run (above and below the box);
// - where qy and shadow qy are both <= min(qx, 0) neither depends on the row: a column keeps its
//   two distances down the straight sides, and its pixel while the row colour repeats.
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
  const bool exact = width <= largest_exact_side && height <= largest_exact_side &&
                     std::abs(int64_t{spec.radius}) <= largest_exact_side;
  const int32_t w = spec.width, h = spec.height, r = spec.radius;
  const bool shadow = geometry.has_shadow();
  // Column c mirrors column width - 1 - c; the left half includes the middle column.
  const int32_t half = exact ? static_cast<int32_t>((width + 1) / 2) : raster.width;
  std::vector<double> qx(static_cast<size_t>(half));
  for (int32_t column = 0; column < half; ++column)
    qx[column] = beyond_straight(column - margin, w, r);
  std::vector<ColumnProfile> profiles(static_cast<size_t>(half));

  for (int32_t row = 0; row < raster.height; ++row) {
    const int32_t y = row - margin;
    const Channels colour = row_colour(spec, y);
    const bool body_row = !body.empty() && row >= body.top && row < body.bottom;
    uint32_t* out = raster.pixels.data() + static_cast<size_t>(row) * raster.width;
    if (body_row) std::fill(out + body.left, out + body.right, packing.inside(colour));
    const int32_t end = body_row ? std::min(body.left, half) : half;
    if (!exact) {
      for (int32_t column = 0; column < raster.width; ++column) {
        if (body_row && column >= body.left && column < body.right) continue;
        out[column] = packing.edge(geometry.sample(column - margin, y, colour));
      }
      continue;
    }
    const double qy = beyond_straight(y, h, r);
    const double shadow_qy = shadow ? beyond_straight(y - spec.shadow_offset, h, r) : 0.0;
    const double middle_bound = std::min({qy, shadow ? shadow_qy : 0.0, 0.0});
    bool middle_known = false;
    uint32_t middle = 0;
    for (int32_t column = 0; column < end; ++column) {
      const double q = qx[column];
      if (q <= middle_bound) {
        if (!middle_known) {
          const double shadow_d = shadow ? distance_beyond(q, shadow_qy, r) : 0.0;
          middle = packing.edge(geometry.shade(distance_beyond(q, qy, r), shadow_d, colour));
          middle_known = true;
        }
        out[column] = middle;
        continue;
      }
      const double straight_bound = std::min(q, 0.0);
      if (qy <= straight_bound && (!shadow || shadow_qy <= straight_bound)) {
        ColumnProfile& profile = profiles[column];
        if (!profile.known) {
          profile.d = distance_beyond(q, qy, r);
          profile.shadow_d = shadow ? distance_beyond(q, shadow_qy, r) : 0.0;
          profile.known = true;
        }
        if (!profile.has_pixel || !same_colour(profile.colour, colour)) {
          profile.pixel = packing.edge(geometry.shade(profile.d, profile.shadow_d, colour));
          profile.colour = colour;
          profile.has_pixel = true;
        }
        out[column] = profile.pixel;
        continue;
      }
      const double shadow_d = shadow ? distance_beyond(q, shadow_qy, r) : 0.0;
      out[column] = packing.edge(geometry.shade(distance_beyond(q, qy, r), shadow_d, colour));
    }
    for (int32_t column = std::max(half, body_row ? body.right : 0); column < raster.width;
         ++column)
      out[column] = out[raster.width - 1 - column];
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
  return distance_beyond(beyond_straight(x, width, radius), beyond_straight(y, height, radius),
                         radius);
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

BoxSpec box_spec_for(int32_t width, int32_t height, int32_t radius, const Rgb& top,
                     const Rgb& bottom, const Rgb& border, double shadow_factor,
                     std::optional<Rgb> background) {
  BoxSpec spec;
  spec.width = width;
  spec.height = height;
  spec.radius = std::max(0, std::min(radius, std::min(width, height) / 2));
  spec.soft_border_width = rounded_style.soft_border_width;
  spec.shadow_offset = rounded_style.shadow_offset;
  spec.shadow_blur = rounded_style.shadow_blur;
  spec.shadow_alpha = shadow_factor * rounded_style.shadow_alpha;
  spec.top = top;
  spec.bottom = bottom;
  spec.border = border;
  spec.background = background.value_or(rounded_style.background);
  return spec;
}
