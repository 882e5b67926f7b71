// The saved plot's colours: the active theme's, or a light default that prints and projects
// well. Every colour is opaque, and a faint fill is the series colour already mixed into the
// chart's face, since not every renderer honours opacity (ImageMagick's own draws a 15 % fill
// solid).
#pragma once

#include <string>

#include "frame/themes.h"

constexpr int svg_stack_names = 5;  // the names a stacked CPU chart shows on their own

struct PlotColours {
  PaletteColour background;
  PaletteColour panel;  // the charts' face
  PaletteColour text;
  PaletteColour muted;  // tick labels, the heading's second line
  PaletteColour cpu;
  PaletteColour rss;
  // The stacked CPU chart's bands, the name with most CPU first: the theme's blue, green,
  // purple, yellow and red, then a grey for the rest.
  PaletteColour stack[svg_stack_names];
  PaletteColour other;
};

PlotColours plot_colours_for(const Theme* theme);

// `amount` of the way from `from` to `to`, each channel rounded.
PaletteColour mixed(PaletteColour from, PaletteColour to, double amount);

// "#rrggbb".
std::string hex(PaletteColour colour);

// How much of a series shows in the fill below its curve.
constexpr double svg_fill_share = 0.15;
