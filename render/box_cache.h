// The process-wide cache of soft box rasters. A redraw of an unchanged window asks for the same
// few boxes again and again; rasterising one takes two square roots per edge pixel, so rasters
// are kept by their full BoxSpec. The cache is bounded by emptying it wholesale once it passes
// box_cache_limit entries. It does not follow QUILLKIT_NO_CACHE: that switch is for the font,
// colour and text-width caches.
#pragma once

#include <cstddef>
#include <unordered_map>

#include "render/box_raster.h"

struct BoxSpecHash {
  size_t operator()(const BoxSpec& spec) const;
};

struct BoxCache {
  std::unordered_map<BoxSpec, BoxRaster, BoxSpecHash> rasters;
};

constexpr size_t box_cache_limit = 1024;

// Created on first use, never destroyed.
BoxCache& box_cache();

// The ARGB raster of the BoxSpec, rasterised and stored on a miss (after emptying the cache when it
// holds more than box_cache_limit entries). The reference stays valid until the next call.
const BoxRaster& cached_box_raster(const BoxSpec& spec);
