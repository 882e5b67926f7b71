// The static text widget. A label lays its text out in lines (mnemonic '&' markers removed,
// optionally wrapped at spaces), places the block by v_align and each line by h_align inside
// its padded box, and draws only the lines that fit; a line wider than the box is cut with "…".
// It never paints its own background.
#pragma once

#include <string>
#include <vector>

#include "frame/rgb.h"
#include "render/draw.h"
#include "widgets/widget_core.h"

// One line as draw places it: x of its first pixel, top of its line box.
// The text as a label shows it: "&&" becomes '&', any other '&' is dropped.
std::string without_mnemonics(const std::string& text);

struct LabelLine {
  std::string text;
  int x;
  int top;
};

struct Label : WidgetCore {
  double h_align = 0.0;  // 0 left .. 1 right, inside the padded width
  double v_align = 0.5;  // 0 top .. 1 bottom, for the block of lines
  bool wrap = false;     // break at spaces to fit the width
  bool selectable = false;
  bool mnemonic = true;  // "&&" shows as '&', any other '&' is dropped
  int sel_start = -1;    // selected byte range of `text`; -1: none
  int sel_end = -1;
  Rgb insensitive_rgb;  // text colour while not sensitive
  Rgb selection_rgb;    // selection highlight

  Label(std::string text, int x, int y, int width, int height);

  void draw();

  // The lines draw would lay out with `style`.
  std::vector<std::string> layout_lines(const Style& style) const;

  // The lines draw would draw with `style`, placed; lines below the box are left out.
  std::vector<LabelLine> place_lines(const Style& style) const;
};

// Padding on each side of a label's text: 2 in the square look, the rounded text margin of the
// style's font in the rounded look.
int label_padding(const Style& style);

// Ascent + descent + 2 of the style's font, or 14 without one.
int label_line_height(const Style& style);
