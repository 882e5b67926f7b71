// The process-wide cache of soft box rasters. A redraw of an unchanged window asks for the same
// few boxes again and again; rasterising one takes two square roots per edge pixel, so rasters
// are kept by their full BoxSpec. The cache is bounded by emptying it wholesale once it passes
// box_cache_limit entries. It does not follow QUILLKIT_NO_CACHE: that switch is for the font,
// colour and text-width caches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "render/box_raster.h"

struct BoxSpecHash {
  size_t operator()(const BoxSpec& spec) const;
};

// A raster as the cache keeps it: every row of the opaque body holds one colour, so a body row
// keeps only its pixels left and right of the body and that colour. For the report view that is
// a quarter of the full raster.
struct CachedBoxRaster {
  int32_t width = 0;
  int32_t height = 0;
  int32_t margin = 0;
  RasterArea ink;
  RasterArea body;
  std::vector<uint32_t> words;        // row by row; a body row without its body columns
  std::vector<uint32_t> body_colour;  // the pixel of each body row
  std::vector<size_t> row_start;      // where each row begins in `words`

  bool empty() const { return width <= 0 || height <= 0; }
  // The pixel of the full raster at column, row (both within the raster).
  uint32_t pixel(int32_t column, int32_t row) const {
    if (row >= body.top && row < body.bottom && column >= body.left) {
      if (column < body.right) return body_colour[static_cast<size_t>(row - body.top)];
      column -= body.right - body.left;
    }
    return words[row_start[static_cast<size_t>(row)] + static_cast<size_t>(column)];
  }
};

CachedBoxRaster compact_box_raster(const BoxRaster& raster);

struct BoxCache {
  std::unordered_map<BoxSpec, CachedBoxRaster, BoxSpecHash> rasters;
};

constexpr size_t box_cache_limit = 1024;

// Created on first use, never destroyed.
BoxCache& box_cache();

// The ARGB raster of the BoxSpec, compacted; rasterised and stored on a miss (after emptying the
// cache when it holds more than box_cache_limit entries). The reference stays valid until the next
// call.
const CachedBoxRaster& cached_box_raster(const BoxSpec& spec);
