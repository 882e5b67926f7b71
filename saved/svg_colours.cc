/*
 * Turns a theme, or null, into the plot's set of colours, with the mixing, hex and contrast
 * arithmetic behind it. plot_colours_for settles background and panel first, since
 * readable_on_plot measures text against both. The adjusted text colour then goes into the mix for
 * `other`.
 */
#include "saved/svg_colours.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "saved/series_colours.h"

// Amount 0 gives `from` and 1 gives `to`; outside that range a channel could leave 0 to 255. From
// 255 to 0 at 0.12 gives 224.4, rounded to 224.
PaletteColour mixed(PaletteColour from, PaletteColour to, double amount) {
  auto channel = [&](uint8_t a, uint8_t b) {
    return static_cast<uint8_t>(std::lround(a + (b - a) * amount));
  };
  return {channel(from.red, to.red), channel(from.green, to.green), channel(from.blue, to.blue)};
}

std::string hex(PaletteColour colour) {
  // Exactly room for "#", six digits and the terminating null.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.red, colour.green, colour.blue);
  return text;
}

namespace {

double relative_luminance(PaletteColour c) {
  // Undoes the sRGB transfer curve, because the weights below apply to linear light.
  auto linear = [](uint8_t value) {
    const double v = value / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

}  // namespace

double contrast_ratio(PaletteColour a, PaletteColour b) {
  const double la = relative_luminance(a), lb = relative_luminance(b);
  // Lighter over darker, so argument order does not matter: 1 for equal colours, 1.05 / 0.05 = 21
  // for black on white.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

PaletteColour readable_on_plot(PaletteColour text, const PlotColours& colours) {
  const auto reads = [&](PaletteColour c, double ratio) {
    return contrast_ratio(c, colours.background) >= ratio &&
           contrast_ratio(c, colours.panel) >= ratio;
  };
  if (reads(text, svg_text_contrast)) return text;
  // A little room above the figure, so that a rounded channel does not land just short of it.
  const double aim = svg_text_contrast + 0.1;
  // The smallest shift that reads on both surfaces wins, keeping the hue close; at equal percent
  // black is tried before white.
  for (int percent = 1; percent <= 100; ++percent)
    for (PaletteColour towards : {PaletteColour{0, 0, 0}, PaletteColour{255, 255, 255}}) {
      const PaletteColour mix = mixed(text, towards, percent / 100.0);
      if (reads(mix, aim)) return mix;
    }
  // No mix reached the aim on both surfaces, so take the extreme whose worse contrast is higher,
  // black on a tie.
  const PaletteColour black{0, 0, 0}, white{255, 255, 255};
  return std::min(contrast_ratio(black, colours.background), contrast_ratio(black, colours.panel)) >=
                 std::min(contrast_ratio(white, colours.background),
                          contrast_ratio(white, colours.panel))
             ? black
             : white;
}

PlotColours plot_colours_for(const Theme* theme) {
  PlotColours colours{};
  colours.cpu = cpu_series_colour(theme);
  colours.rss = rss_series_colour(theme);
  if (theme == nullptr) {
    // White, and for the bands the curves' blue, then the green, purple, gold and red of the
    // usual chart palettes.
    colours.background = colours.panel = {0xFF, 0xFF, 0xFF};
    colours.text = {0x1F, 0x23, 0x28};
    colours.muted = {0x59, 0x63, 0x6E};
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
    colours.stack[0] = colours.cpu;
    colours.stack[1] = p.green;
    colours.stack[2] = p.purple;
    colours.stack[3] = p.yellow;
    colours.stack[4] = p.red;
  }
  // The cpu and rss colours stay unadjusted for the curves; write_face adjusts them for its peak
  // label.
  colours.text = readable_on_plot(colours.text, colours);
  colours.muted = readable_on_plot(colours.muted, colours);
  colours.other = mixed(colours.panel, colours.text, 0.3);
  return colours;
}
