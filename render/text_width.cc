#include "render/text_width.h"

#include "render/caching_switch.h"

TextWidthCache& text_width_cache() {
  // Never destroyed: what it holds stays valid until the process is gone.
  static TextWidthCache& cache = *new TextWidthCache;
  return cache;
}

std::string text_width_key(Font font_id, const std::string& text) {
  std::string key = std::to_string(font_id);
  key += '\0';
  key += text;
  return key;
}

int text_width(const XFontStruct* font, const std::string& text) {
  if (font == nullptr) return 8 * static_cast<int>(text.size());
  // XTextWidth only reads the metrics, whatever its prototype says.
  XFontStruct* metrics = const_cast<XFontStruct*>(font);
  if (caching_is_disabled()) return XTextWidth(metrics, text.data(), static_cast<int>(text.size()));
  std::string key = text_width_key(font->fid, text);
  auto& widths = text_width_cache().widths;
  auto hit = widths.find(key);
  if (hit != widths.end()) return hit->second;
  int width = XTextWidth(metrics, text.data(), static_cast<int>(text.size()));
  if (widths.size() > text_width_cache_limit) widths.clear();
  widths.emplace(std::move(key), width);
  return width;
}
