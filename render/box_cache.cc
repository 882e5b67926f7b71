/*
 * Maps a BoxSpec to a compacted raster, so that a repeated request costs a hash and a comparison.
 * On a miss the box is rasterised in full, its opaque body is reduced to one colour per row, and
 * the result is moved into the map. The layout written here is the one CachedBoxRaster::pixel
 * reads back, so the two must change together.
 */
#include "render/box_cache.h"

#include <bit>
#include <cstdint>

namespace {

// FNV-1a taken a field at a time rather than a byte at a time, then the splitmix64 finaliser,
// so that BoxSpecs differing only in a low bit of one size still land in different buckets.
struct Hasher {
  uint64_t state = 0xcbf29ce484222325u;

  void add(uint64_t value) { state = (state ^ value) * 0x100000001b3u; }
  void add(const Rgb& rgb) {
    add(static_cast<uint32_t>(rgb.red));
    add(static_cast<uint32_t>(rgb.green));
    add(static_cast<uint32_t>(rgb.blue));
  }
  uint64_t finish() const {
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
};

}  // namespace

// Takes in every field that operator== compares. Leaving one out would only add collisions, but
// hashing anything that differs between equal BoxSpecs would make lookups miss.
size_t BoxSpecHash::operator()(const BoxSpec& spec) const {
  Hasher h;
  h.add(static_cast<uint32_t>(spec.width));
  h.add(static_cast<uint32_t>(spec.height));
  h.add(static_cast<uint32_t>(spec.radius));
  h.add(static_cast<uint32_t>(spec.soft_border_width));
  h.add(static_cast<uint32_t>(spec.shadow_offset));
  h.add(static_cast<uint32_t>(spec.shadow_blur));
  // -0.0 equals 0.0, so both must hash alike.
  const double alpha = spec.shadow_alpha == 0 ? 0.0 : spec.shadow_alpha;
  h.add(std::bit_cast<uint64_t>(alpha));
  h.add(spec.top);
  h.add(spec.bottom);
  h.add(spec.border);
  h.add(spec.background);
  return static_cast<size_t>(h.finish());
}

BoxCache& box_cache() {
  static BoxCache& cache = *new BoxCache;
  return cache;
}

CachedBoxRaster compact_box_raster(const BoxRaster& raster) {
  CachedBoxRaster out;
  out.width = raster.width;
  out.height = raster.height;
  out.margin = raster.margin;
  out.ink = raster.ink;
  out.body = raster.body;
  const RasterArea& body = raster.body;
  const size_t body_width = body.empty() ? 0 : static_cast<size_t>(body.right - body.left);
  const size_t body_rows = body.empty() ? 0 : static_cast<size_t>(body.bottom - body.top);
  // A 20x10 box with radius 3, outline 1 and no shadow has a 24x14 raster with a 12x6 body, so 336
  // - 72 = 264 words are kept.
  out.words.reserve(static_cast<size_t>(raster.width) * raster.height - body_width * body_rows);
  out.body_colour.reserve(body_rows);
  out.row_start.reserve(static_cast<size_t>(raster.height));
  for (int32_t row = 0; row < raster.height; ++row) {
    const uint32_t* line = raster.pixels.data() + static_cast<size_t>(row) * raster.width;
    // Taken before the row's pixels are appended; body rows are shorter, so a start cannot be
    // computed from the width.
    out.row_start.push_back(out.words.size());
    if (!body.empty() && row >= body.top && row < body.bottom) {
      out.words.insert(out.words.end(), line, line + body.left);
      out.words.insert(out.words.end(), line + body.right, line + raster.width);
      out.body_colour.push_back(line[body.left]);
    } else {
      out.words.insert(out.words.end(), line, line + raster.width);
    }
  }
  return out;
}

const CachedBoxRaster& cached_box_raster(const BoxSpec& spec) {
  auto& rasters = box_cache().rasters;
  auto hit = rasters.find(spec);
  if (hit != rasters.end()) return hit->second;
  CachedBoxRaster raster = compact_box_raster(raster_box_argb(spec));
  // Clearing has to come before the insertion, or the returned reference would dangle. At 1024
  // entries one more still goes in; the next miss empties the map.
  if (rasters.size() > box_cache_limit) rasters.clear();
  return rasters.emplace(spec, std::move(raster)).first->second;
}
