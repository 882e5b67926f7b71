// Core fonts loaded once per display and name. Successful loads are kept for the whole run and
// never unloaded; a failed name is asked for again on the next request.
#pragma once

#include <X11/Xlib.h>

#include <map>
#include <string>
#include <utility>

struct FontCache {
  std::map<std::pair<Display*, std::string>, XFontStruct*> fonts;
};

// The process-wide cache, created on first use.
FontCache& font_cache();

// The loaded font or null; an empty name gives null without asking the server.
XFontStruct* load_font_cached(Display* display, const std::string& font_name);
