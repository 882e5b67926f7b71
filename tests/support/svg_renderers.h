// The SVG renderers the saved plot must look right in: librsvg's rsvg-convert and ImageMagick's
// own renderer (its MSVG coder, which convert uses for .svg when it has it). A test asks for one
// and skips with `missing` when the machine lacks it.
#pragma once

#include <string>

#include "tests/support/run_program.h"

struct SvgRenderer {
  std::string name;     // "rsvg-convert", "ImageMagick"
  std::string program;  // empty when missing
  std::string missing;  // why it cannot be used here, with the Debian package that brings it

  // Renders `svg` at its natural size to the PNG file `png`.
  ProgramRun render(const std::string& svg, const std::string& png) const;
};

// rsvg-convert, with the face the plots name first (DejaVu Sans).
SvgRenderer rsvg_renderer();

// ImageMagick's convert (not a stand-in of that name), with its own SVG renderer and a font
// for "sans-serif": without one it draws nothing at all.
SvgRenderer imagemagick_renderer();
