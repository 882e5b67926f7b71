/*
 * Draws the icon with the plot rasteriser and hands it, with the class name, to the window
 * manager. The shapes are kept in 48-unit coordinates, scaled to the wanted size and painted back
 * to front: area, base line, curve, ring. The rounded square comes last, as the alpha of each
 * pixel, and the results for all offered sizes go into one property.
 */
#include "app/window_icon.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>

#include "render/plot_raster.h"

namespace {

// The shapes in the SVG's units, a 48 x 48 square.
constexpr double unit = 48;
constexpr double square_left = 2, square_top = 2, square_right = 46, square_bottom = 46;
constexpr double square_radius = 10;
constexpr PlotPoint line[] = {{9, 33}, {15, 27}, {20, 30}, {25, 18}, {30, 24}, {35, 13}, {39, 20}};
constexpr double base_y = 38;
constexpr PlotPoint peak{35, 13};
constexpr Rgb face{0x2E, 0x34, 0x40}, curve{0x88, 0xC0, 0xD0}, base{0x4C, 0x56, 0x6A},
    ring{0xEC, 0xEF, 0xF4};

// How much of the pixel whose centre is (x, y) lies inside the rounded square.
double square_coverage(double x, double y) {
  const double cx = (square_left + square_right) / 2, cy = (square_top + square_bottom) / 2;
  const double half_w = (square_right - square_left) / 2, half_h = (square_bottom - square_top) / 2;
  const double qx = std::abs(x - cx) - (half_w - square_radius);
  const double qy = std::abs(y - cy) - (half_h - square_radius);
  // The signed distance to the rounded outline, negative inside. At the centre (24, 24) qx and qy
  // are -12, so d is -22 and the coverage 1; at (46, 24) qx is 10, so d is 0 and the coverage 0.5.
  const double d = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) +
                   std::min(std::max(qx, qy), 0.0) - square_radius;
  return std::clamp(0.5 - d, 0.0, 1.0);
}

}  // namespace

std::vector<uint32_t> window_icon_pixels(int size) {
  if (size <= 0) return {};
  const double scale = size / unit;
  PlotRaster raster(size, size, std::vector<Rgb>{face});
  std::vector<PlotPoint> points;
  for (const PlotPoint& p : line) points.push_back({p.x * scale, p.y * scale});
  std::vector<PlotPoint> area = points;
  // The fill and the strokes overlap, so their order matters: the ring must follow the curve to
  // stay visible on its peak.
  fill_under_polyline(raster, area, base_y * scale, curve, 0.25);
  stroke_polyline(raster,
                  {{line[0].x * scale, base_y * scale}, {line[6].x * scale, base_y * scale}},
                  1.5 * scale, base);
  stroke_polyline(raster, points, 3 * scale, curve);
  stroke_ring(raster, {peak.x * scale, peak.y * scale}, 3.5 * scale, 1.5 * scale, ring);

  std::vector<uint32_t> pixels(static_cast<size_t>(size) * static_cast<size_t>(size));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // The coverage of the pixel, taken at its centre in the SVG's units.
      const double alpha = square_coverage((x + 0.5) / scale, (y + 0.5) / scale);
      const uint32_t a = static_cast<uint32_t>(std::lround(alpha * 255));
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x);
      // The mask clears the raster word's top byte to make room for alpha. A half-covered face
      // pixel has a = 128 and becomes 0x802E3440; the colour is not scaled by alpha.
      pixels[at] = a << 24 | (raster.words[at] & 0xFFFFFF);
    }
  return pixels;
}

void name_window_and_set_icon(Display* display, Window window) {
  XClassHint hint;
  // XClassHint holds non-const char pointers, hence writable arrays; they only have to last until
  // XSetClassHint returns.
  char name[] = "sparkrec", class_name[] = "Sparkrec";
  hint.res_name = name;
  hint.res_class = class_name;
  XSetClassHint(display, window, &hint);

  // Width, height, then the pixels of each size; format 32 travels as longs in Xlib.
  std::vector<long> data;
  for (int size : window_icon_sizes) {
    data.push_back(size);
    data.push_back(size);
    for (uint32_t pixel : window_icon_pixels(size)) data.push_back(static_cast<long>(pixel));
  }
  const Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
  // The count is in elements, not bytes: the four sizes give 7680 pixels plus 8 dimensions, 7688
  // longs. The elements must be long even where that is 64 bits wide, because Xlib reads format 32
  // data that way.
  XChangeProperty(display, window, icon, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data.data()),
                  static_cast<int>(data.size()));
}
