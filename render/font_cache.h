// Core fonts loaded once per display and name. Successful loads are kept as long as their display
// connection and freed before it closes (release_display_caches); a failed name is asked for
// again on the next request.
#pragma once

#include <X11/Xlib.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

struct FontCache {
  std::map<std::pair<Display*, std::string>, XFontStruct*> fonts;
  // Loaded while caching is off: not looked up again, only kept to be freed with their display.
  std::vector<std::pair<Display*, XFontStruct*>> uncached;
};

// The process-wide cache, created on first use.
FontCache& font_cache();

// The loaded font or null; an empty name gives null without asking the server.
XFontStruct* load_font_cached(Display* display, const std::string& font_name);
