/*
 * Paints anti-aliased shapes into an array of colour words held by the client. Each shape function
 * has span turn its extent into a range of pixels on the raster, works out how much of each pixel
 * the shape covers, and passes that share to PlotRaster::blend as the alpha. blend mixes the
 * colour into the word already there, so a later shape lies over an earlier one. Nothing is kept
 * between calls but the raster itself.
 */
#include "render/plot_raster.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "render/rounding.h"

namespace {

uint32_t pack(Rgb c) {
  return static_cast<uint32_t>(std::clamp(c.red, 0, 255)) << 16 |
         static_cast<uint32_t>(std::clamp(c.green, 0, 255)) << 8 |
         static_cast<uint32_t>(std::clamp(c.blue, 0, 255));
}

Rgb unpack(uint32_t word) {
  return {static_cast<int32_t>((word >> 16) & 0xFF), static_cast<int32_t>((word >> 8) & 0xFF),
          static_cast<int32_t>(word & 0xFF)};
}

// The columns and rows a shape reaching `reach` around (left..right, top..bottom) may touch.
struct Span {
  int32_t x0, y0, x1, y1;  // inclusive
};

Span span(const PlotRaster& raster, double left, double top, double right, double bottom,
          double reach) {
  auto clamp_to = [](double v, int32_t size) {
    // Clamped before the cast, since a double beyond int32_t's range has no defined conversion.
    // The bounds -1 and size lie just off the raster, so a shape wholly outside gives an empty
    // range: right of a raster 100 wide, x0 is 100 and x1 is 99.
    return static_cast<int32_t>(std::clamp(std::floor(v), -1.0, static_cast<double>(size)));
  };
  return {std::max(clamp_to(left - reach, raster.width), 0),
          std::max(clamp_to(top - reach, raster.height), 0),
          std::min(clamp_to(right + reach, raster.width), raster.width - 1),
          std::min(clamp_to(bottom + reach, raster.height), raster.height - 1)};
}

// Projects the point onto the line through a and b and holds t to the segment, so past an end the
// distance is to that end, which makes a stroke's ends round. From (0, 0) to (10, 0), the point
// (13, 4) has t 1.3, held to 1, and distance 5.
double distance_to_segment(double px, double py, PlotPoint a, PlotPoint b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  double t = 0;
  // Equal points leave t at 0, which avoids a division by zero and gives the distance to the point
  // itself.
  if (length2 > 0) t = std::clamp(((px - a.x) * dx + (py - a.y) * dy) / length2, 0.0, 1.0);
  const double cx = a.x + t * dx - px, cy = a.y + t * dy - py;
  return std::sqrt(cx * cx + cy * cy);
}

// Coverage of a pixel whose centre lies `d` from the middle of a band `half` wide on either
// side: the share of a one-pixel box around the centre that the band covers, near enough.
double band_coverage(double d, double half) { return std::clamp(half + 0.5 - d, 0.0, 1.0); }

}  // namespace

PlotRaster::PlotRaster(int32_t width_, int32_t height_, const std::vector<Rgb>& rows)
    : width(std::max(width_, 0)), height(std::max(height_, 0)) {
  words.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    Rgb colour;
    if (!rows.empty()) colour = rows[std::min(static_cast<size_t>(y), rows.size() - 1)];
    std::fill_n(words.begin() + static_cast<ptrdiff_t>(y) * width, width, pack(colour));
  }
}

PlotRaster::PlotRaster(int32_t width_, int32_t height_, std::vector<uint32_t> words_)
    : width(std::max(width_, 0)), height(std::max(height_, 0)), words(std::move(words_)) {
  // Cut or padded to exactly width x height words, the size that at and blend rely on when they
  // index.
  words.resize(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
}

Rgb PlotRaster::at(int32_t x, int32_t y) const {
  return unpack(
      words[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]);
}

void PlotRaster::blend(int32_t x, int32_t y, Rgb colour, double alpha) {
  // Shapes also offer pixels of their range that they do not cover, and these end here. Written as
  // !(alpha > 0), the test turns away NaN too.
  if (x < 0 || y < 0 || x >= width || y >= height || !(alpha > 0)) return;
  alpha = std::min(alpha, 1.0);
  uint32_t& word =
      words[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  const Rgb under = unpack(word);
  // Between two channels, so never negative: half away from zero is a half up, without lround's
  // call, which was most of a chart's painting.
  auto channel = [alpha](int32_t b, int32_t s) {
    return static_cast<int32_t>(b + (s - b) * alpha + 0.5);
  };
  word = pack({channel(under.red, colour.red), channel(under.green, colour.green),
               channel(under.blue, colour.blue)});
}

void fill_under_polyline(PlotRaster& raster, const std::vector<PlotPoint>& points, double base_y,
                         Rgb colour, double alpha) {
  if (points.size() < 2) return;
  const Span columns = span(raster, points.front().x, 0, points.back().x, 0, 0);
  // Only moves forwards, since the column centres increase as the points' x does, so the points
  // are walked once for the whole fill.
  size_t segment = 0;
  for (int32_t c = columns.x0; c <= columns.x1; ++c) {
    const double cx = c + 0.5;
    if (cx < points.front().x || cx > points.back().x) continue;
    while (segment + 2 < points.size() && points[segment + 1].x < cx) ++segment;
    const PlotPoint a = points[segment], b = points[segment + 1];
    const double t = b.x > a.x ? (cx - a.x) / (b.x - a.x) : 1.0;
    const double curve_y = a.y + (b.y - a.y) * std::clamp(t, 0.0, 1.0);
    const double top = std::min(curve_y, base_y), bottom = std::max(curve_y, base_y);
    // With top 2.25 and bottom 5, rows 2 to 4 are visited, row 2 with a share of 0.75 and the
    // others in full.
    const int32_t first = std::max(static_cast<int32_t>(std::floor(top)), 0);
    const int32_t last = std::min(static_cast<int32_t>(std::ceil(bottom)) - 1, raster.height - 1);
    for (int32_t r = first; r <= last; ++r) {
      // The share of the pixel's rows between the curve and the base.
      const double covered = std::min(r + 1.0, bottom) - std::max(static_cast<double>(r), top);
      raster.blend(c, r, colour, alpha * std::clamp(covered, 0.0, 1.0));
    }
  }
}

void stroke_polyline(PlotRaster& raster, const std::vector<PlotPoint>& points, double width,
                     Rgb colour) {
  if (points.empty() || raster.width == 0 || raster.height == 0) return;
  const double half = width / 2;
  double left = points[0].x, right = left, top = points[0].y, bottom = top;
  for (const PlotPoint& p : points) {
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  // Coverage falls to 0 at half + 0.5 from a pixel's centre, so a reach of half + 1 takes in each
  // pixel the stroke touches.
  const Span all = span(raster, left, top, right, bottom, half + 1);
  if (all.x0 > all.x1 || all.y0 > all.y1) return;
  // Each pixel's largest coverage by any segment, then one blend: a join is not painted twice.
  const int32_t w = all.x1 - all.x0 + 1, h = all.y1 - all.y0 + 1;
  std::vector<float> coverage(static_cast<size_t>(w) * static_cast<size_t>(h), 0.0f);
  const size_t segments = points.size() == 1 ? 1 : points.size() - 1;
  for (size_t i = 0; i < segments; ++i) {
    const PlotPoint a = points[i], b = points[std::min(i + 1, points.size() - 1)];
    // The ends are among the points and the reach is the same as for `all`, so this range lies
    // within `all` and the index into coverage stays in bounds.
    const Span s = span(raster, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                        std::max(a.y, b.y), half + 1);
    for (int32_t r = s.y0; r <= s.y1; ++r)
      for (int32_t c = s.x0; c <= s.x1; ++c) {
        const double cov = band_coverage(distance_to_segment(c + 0.5, r + 0.5, a, b), half);
        float& kept =
            coverage[static_cast<size_t>(r - all.y0) * w + static_cast<size_t>(c - all.x0)];
        // Where two segments each cover 0.6 of a pixel, 0.6 is kept; blending both would have come
        // to 0.84.
        kept = std::max(kept, static_cast<float>(cov));
      }
  }
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < w; ++c)
      raster.blend(all.x0 + c, all.y0 + r, colour, coverage[static_cast<size_t>(r) * w + c]);
}

void stroke_rounded_rect(PlotRaster& raster, double x0, double y0, double x1, double y1,
                         double radius, double width, Rgb colour) {
  const double half = width / 2;
  const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  const double hw = (x1 - x0) / 2, hh = (y1 - y0) / 2;
  // Needs x0 <= x1 and y0 <= y1, as std::clamp wants its bounds in order.
  radius = std::clamp(radius, 0.0, std::min(hw, hh));
  const Span s = span(raster, x0, y0, x1, y1, half + 1);
  for (int32_t r = s.y0; r <= s.y1; ++r)
    for (int32_t c = s.x0; c <= s.x1; ++c) {
      // The signed distance to the rounded rectangle, from the pixel's centre.
      const double qx = std::abs(c + 0.5 - cx) - (hw - radius);
      const double qy = std::abs(r + 0.5 - cy) - (hh - radius);
      // Negative inside, 0 on the edge, positive outside. In a box of 20 x 10 at the origin with
      // radius 2, pixel (19, 4) has qx 1.5 and qy -2.5, so d is 1.5 - 2 = -0.5, and a stroke of
      // width 1 covers half of it.
      const double d = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) +
                       std::min(std::max(qx, qy), 0.0) - radius;
      raster.blend(c, r, colour, band_coverage(std::abs(d), half));
    }
}

void fill_disc(PlotRaster& raster, PlotPoint centre, double radius, Rgb colour) {
  const Span s = span(raster, centre.x, centre.y, centre.x, centre.y, radius + 1);
  for (int32_t r = s.y0; r <= s.y1; ++r)
    for (int32_t c = s.x0; c <= s.x1; ++c) {
      const double d = std::hypot(c + 0.5 - centre.x, r + 0.5 - centre.y);
      // Falls from full to none across one pixel at the rim: with radius 3, a centre 2.5 away gets
      // 1, 3 away gets 0.5 and 3.5 away gets 0.
      raster.blend(c, r, colour, std::clamp(radius + 0.5 - d, 0.0, 1.0));
    }
}

void stroke_ring(PlotRaster& raster, PlotPoint centre, double radius, double width, Rgb colour) {
  const double half = width / 2;
  const Span s = span(raster, centre.x, centre.y, centre.x, centre.y, radius + half + 1);
  for (int32_t r = s.y0; r <= s.y1; ++r)
    for (int32_t c = s.x0; c <= s.x1; ++c) {
      const double d = std::hypot(c + 0.5 - centre.x, r + 0.5 - centre.y);
      raster.blend(c, r, colour, band_coverage(std::abs(d - radius), half));
    }
}
