// Widgets take their own colours from the chosen theme's palette, or keep built-in ones when no
// theme was chosen.
#pragma once

#include "frame/rgb.h"
#include "frame/themes.h"

// The palette slot of the active theme, or `fallback` without a theme.
Rgb theme_colour(const PaletteColour Palette::*slot, Rgb fallback);
