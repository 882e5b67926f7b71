/*
 * Keeps a list of named styles and hands out copies of them. Adding a style turns its colours into
 * X pixels and finds it a font before it joins the list; looking one up goes by name, then by the
 * `current` index. Clearing the list leaves `current` alone, and the next lookups cope with that.
 */
#include "render/style_registry.h"

#include <cstdio>

#include "render/colour_cache.h"
#include "render/font_cache.h"

void StyleRegistry::add_style(const std::string& name, Rgb fill, Rgb active, Rgb border, Rgb text,
                              int32_t radius, int32_t border_width, const std::string& font_name) {
  Style style;
  style.fill_pixel = rgb_pixel(display, screen, fill);
  style.active_pixel = rgb_pixel(display, screen, active);
  style.border_pixel = rgb_pixel(display, screen, border);
  style.text_pixel = rgb_pixel(display, screen, text);

  XFontStruct* font = font_name.empty() ? nullptr : load_font_cached(display, font_name);
  for (const char* fallback : {"fixed", "helvetica"}) {
    if (font) break;
    font = load_font_cached(display, fallback);
  }
  // Without any font the style is dropped, and later lookups of its name get the current style.
  if (font == nullptr) {
    std::fputs(font_fallback_message(font_name).c_str(), stdout);
    return;
  }

  style.fill_rgb = fill;
  style.active_rgb = active;
  style.border_rgb = border;
  style.text_rgb = text;
  style.has_rgb = true;
  style.radius = radius;
  style.border_width = border_width;
  style.font = font;
  style.name = name;
  styles.push_back(std::move(style));
}

Style StyleRegistry::find_style(const std::string& name) {
  // With duplicate names the one added first wins.
  if (!name.empty())
    for (const Style& style : styles)
      if (style.name == name) return style;
  if (styles.empty()) return Style();
  // An index past the end, such as 3 with two styles, is reset to the first style.
  if (current < 0 || current >= static_cast<int>(styles.size())) {
    current = 0;
    return styles.front();
  }
  return styles[static_cast<size_t>(current)];
}

void StyleRegistry::clear() { styles.clear(); }

std::string font_fallback_message(const std::string& font_name) {
  std::string message = "Failed to load any font (tried: ";
  if (!font_name.empty()) message += font_name + ", ";
  message += "fixed, helvetica)\n";
  return message;
}
