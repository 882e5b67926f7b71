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

// The theme's colours, its text and muted text made readable (svg_text_contrast) on both the
// background and the charts' face where the palette's fall short.
PlotColours plot_colours_for(const Theme* theme);

// Text on the plot reads at this contrast ratio or more against whatever it stands on: WCAG's
// minimum for body text; a derived colour aims a little higher.
constexpr double svg_text_contrast = 4.5;

// (lighter + 0.05) / (darker + 0.05) of the two colours' relative luminances (WCAG 2), 1 to 21.
double contrast_ratio(PaletteColour a, PaletteColour b);

// `text` when it reads at svg_text_contrast on both the background and the panel; else the text
// moved towards black or white, whichever gets there, by the least whole per cent that does.
PaletteColour readable_on_plot(PaletteColour text, const PlotColours& colours);

// `amount` of the way from `from` to `to`, each channel rounded.
PaletteColour mixed(PaletteColour from, PaletteColour to, double amount);

// "#rrggbb".
std::string hex(PaletteColour colour);

// How much of a series shows in the fill below its curve.
constexpr double svg_fill_share = 0.15;
