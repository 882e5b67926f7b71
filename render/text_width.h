// Text measured in pixels of a core font, with a bounded cache of the widths already asked for.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <unordered_map>

struct TextWidthCache {
  // text_width_key -> width; emptied wholesale once it holds more than text_width_cache_limit
  std::unordered_map<std::string, int> widths;
};

constexpr size_t text_width_cache_limit = 8192;

// The process-wide cache, created on first use.
TextWidthCache& text_width_cache();

// The font id in decimal, one zero byte, then the text's bytes.
std::string text_width_key(Font font_id, const std::string& text);

// Width in pixels; without a font every byte counts 8 pixels.
int text_width(const XFontStruct* font, const std::string& text);
