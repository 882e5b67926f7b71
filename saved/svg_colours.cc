/*
 * Fills the plot's colour set from the theme's palette, or from fixed light colours when the theme
 * pointer is null, and writes a colour as hex text. Both branches must set panel and text first,
 * because the grey for the remaining names is mixed from those two.
 */
#include "saved/svg_colours.h"

#include <cmath>
#include <cstdio>

// The difference is taken in int, so a darker target gives a negative step instead of wrapping. An
// amount from 0 to 1 keeps the result between a and b.
PaletteColour mixed(PaletteColour from, PaletteColour to, double amount) {
  auto channel = [&](uint8_t a, uint8_t b) {
    return static_cast<uint8_t>(std::lround(a + (b - a) * amount));
  };
  return {channel(from.red, to.red), channel(from.green, to.green), channel(from.blue, to.blue)};
}

std::string hex(PaletteColour colour) {
  // Seven characters and the terminating null fill this exactly.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.red, colour.green, colour.blue);
  return text;
}

PlotColours plot_colours_for(const Theme* theme) {
  PlotColours colours{};
  if (theme == nullptr) {
    // White, with the blue and orange of the curves, and for the bands the blue, green,
    // purple, gold and red of the usual chart palettes.
    colours.background = colours.panel = {0xFF, 0xFF, 0xFF};
    colours.text = {0x1F, 0x23, 0x28};
    colours.muted = {0x59, 0x63, 0x6E};
    colours.cpu = {0x1F, 0x77, 0xB4};
    colours.rss = {0xD9, 0x5F, 0x02};
    colours.stack[0] = colours.cpu;
    colours.stack[1] = {0x2C, 0xA0, 0x2C};
    colours.stack[2] = {0x94, 0x67, 0xBD};
    colours.stack[3] = {0xE6, 0xAB, 0x02};
    colours.stack[4] = {0xD6, 0x27, 0x28};
  } else {
    const Palette& p = theme->palette;
    colours.background = p.background;
    colours.panel = p.surface;
    colours.text = p.foreground;
    colours.muted = p.muted;
    colours.cpu = p.blue;
    colours.rss = p.orange;
    colours.stack[0] = p.blue;
    colours.stack[1] = p.green;
    colours.stack[2] = p.purple;
    colours.stack[3] = p.yellow;
    colours.stack[4] = p.red;
  }
  // In the light default, red goes from 255 towards 31: 255 - 224 * 0.3 = 187.8, rounded to 188.
  colours.other = mixed(colours.panel, colours.text, 0.3);
  return colours;
}
