// A chart's plot area painted on the client, anti-aliased, as opaque 0x00RRGGBB words: the core
// protocol draws lines and circles without coverage, so a curve drawn by the server would be
// jagged. Each shape's coverage of a pixel comes from the distance between the pixel's centre and
// the shape, and the shape's colour is blended over what the raster holds by that coverage.
//
// Coordinates are raster pixels, x to the right and y down, with pixel (c, r) covering
// c .. c + 1 and r .. r + 1, so that its centre is (c + 0.5, r + 0.5).
#pragma once

#include <cstdint>
#include <vector>

#include "frame/rgb.h"

struct PlotPoint {
  double x;
  double y;
};

struct PlotRaster {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> words;  // row after row

  // Every pixel of row r is rows[r]: the face the plot lies on, which may be a gradient. Rows
  // past the end of `rows` take its last colour (black when it is empty).
  PlotRaster(int32_t width, int32_t height, const std::vector<Rgb>& rows);
  // Over pixels already there: width x height words (fewer are taken as black).
  PlotRaster(int32_t width, int32_t height, std::vector<uint32_t> words);

  Rgb at(int32_t x, int32_t y) const;
  // `colour` over the pixel by `alpha` (0..1); nothing outside the raster.
  void blend(int32_t x, int32_t y, Rgb colour, double alpha);
};

// The area between the polyline and the horizontal line at `base_y`, over the columns from the
// first point's x to the last point's (the points in increasing x), blended in by `alpha`.
void fill_under_polyline(PlotRaster& raster, const std::vector<PlotPoint>& points, double base_y,
                         Rgb colour, double alpha);

// The polyline through the points, `width` pixels wide with round joins and ends; a pixel is
// blended once, by its largest coverage, where segments meet. One point is a round dot.
void stroke_polyline(PlotRaster& raster, const std::vector<PlotPoint>& points, double width,
                     Rgb colour);

// The outline of the rounded rectangle with edges x0, y0, x1, y1 and corner radius, `width`
// pixels wide and centred on the edges.
void stroke_rounded_rect(PlotRaster& raster, double x0, double y0, double x1, double y1,
                         double radius, double width, Rgb colour);

// A filled disc, and a ring of `width` around the circle of `radius`.
void fill_disc(PlotRaster& raster, PlotPoint centre, double radius, Rgb colour);
void stroke_ring(PlotRaster& raster, PlotPoint centre, double radius, double width, Rgb colour);
