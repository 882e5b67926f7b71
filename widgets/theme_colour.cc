/*
 * Looks a palette slot up at call time; colours returned earlier stay unchanged.
 */
#include "widgets/theme_colour.h"

Rgb theme_colour(const PaletteColour Palette::*slot, Rgb fallback) {
  if (active_theme == nullptr) return fallback;
  const PaletteColour& c = active_theme->palette.*slot;
  return {c.red, c.green, c.blue};
}
