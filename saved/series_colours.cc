/*
 * Takes each series' colour from the given theme's palette, or a fixed one for null.
 */
#include "saved/series_colours.h"

PaletteColour cpu_series_colour(const Theme* theme) {
  return theme != nullptr ? theme->palette.blue : PaletteColour{0x1F, 0x77, 0xB4};
}

PaletteColour rss_series_colour(const Theme* theme) {
  return theme != nullptr ? theme->palette.orange : PaletteColour{0xD9, 0x5F, 0x02};
}
