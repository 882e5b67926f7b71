/*
 * Looks a font up by display and name while caching is on, and asks the server on a miss or when
 * caching is off.
 */
#include "render/font_cache.h"

#include "render/caching_switch.h"

FontCache& font_cache() {
  // Never destroyed: what it holds stays valid until the process is gone.
  static FontCache& cache = *new FontCache;
  return cache;
}

XFontStruct* load_font_cached(Display* display, const std::string& font_name) {
  if (font_name.empty()) return nullptr;
  const bool use_cache = !caching_is_disabled();
  auto key = std::make_pair(display, font_name);
  if (use_cache) {
    auto hit = font_cache().fonts.find(key);
    if (hit != font_cache().fonts.end()) return hit->second;
  }
  XFontStruct* font = XLoadQueryFont(display, font_name.c_str());
  if (font == nullptr) return nullptr;
  // With caching off, each successful call adds an entry, even for a font loaded before.
  if (use_cache)
    font_cache().fonts[key] = font;
  else
    font_cache().uncached.emplace_back(display, font);
  return font;
}
