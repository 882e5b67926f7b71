// The twelve built-in colour themes. The table is constant; the common options pick at most one
// of them as `active_theme`, and every reader falls back to its own colours when none is picked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct PaletteColour {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

// Widgets read slots 0..6; the chart and the saved plot blue, green, yellow, red, purple, orange.
struct Palette {
  PaletteColour background;  // window background; what soft shapes blend onto
  PaletteColour foreground;  // text, outlines, caret
  PaletteColour surface;     // entry and text view face, label selection, default fill
  PaletteColour accent;      // focus border
  PaletteColour selection;   // selected text background
  PaletteColour border;      // pressed fill of the default style
  PaletteColour muted;       // placeholders, insensitive text
  PaletteColour success;
  PaletteColour warning;
  PaletteColour danger;
  PaletteColour blue;
  PaletteColour green;
  PaletteColour yellow;
  PaletteColour red;
  PaletteColour purple;
  PaletteColour cyan;
  PaletteColour orange;
  PaletteColour pink;
};

struct Theme {
  const char* theme_id;      // the name on the command line and in QUILLKIT_THEME
  const char* display_name;  // carried, not printed
  const char* description;
  bool dark;
  Palette palette;
};

constexpr int theme_count = 12;
extern const Theme theme_table[theme_count];

// Set once by the common options, before any window exists; null when no theme was chosen.
extern const Theme* active_theme;

// Exact, case-sensitive lookup by id; null when there is none.
const Theme* find_theme(std::string_view name);

// The header line and one line per theme, as `--theme` lists them.
std::string theme_list_text();
