// The colours of the recorded series, CPU and resident memory, wherever they are drawn: the saved
// plot and the window's chart show them alike. The theme's blue and orange; without a theme, the
// blue and orange of the usual chart palettes.
#pragma once

#include "frame/themes.h"

PaletteColour cpu_series_colour(const Theme* theme);
PaletteColour rss_series_colour(const Theme* theme);
