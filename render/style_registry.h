// The ordered styles of the main window. Widgets look a style up by name at every draw; a name
// that is not registered falls back to the current style, an empty registry to the blank style.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame/rgb.h"
#include "render/style.h"

struct StyleRegistry {
  std::vector<Style> styles;  // insertion order
  Display* display = nullptr;
  Window window = 0;
  int screen = 0;
  GC gc = nullptr;
  int current = 0;  // index used when a lookup finds no name

  // Allocates the colours, loads the font or a fallback ("fixed", "helvetica") and appends the
  // style. When no font loads at all, prints font_fallback_message to stdout and adds nothing.
  void add_style(const std::string& name, Rgb fill, Rgb active, Rgb border, Rgb text,
                 int32_t radius, int32_t border_width, const std::string& font_name);

  // A copy of the first style named `name`, else of the current one (current out of range is
  // reset to 0), else the blank style.
  Style find_style(const std::string& name);

  // Drops every style; the fonts stay loaded in the font cache.
  void clear();
};

// "Failed to load any font (tried: ...)\n", naming `font_name` first when it is not empty.
std::string font_fallback_message(const std::string& font_name);
