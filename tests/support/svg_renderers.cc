/*
 * Works out which SVG renderers this machine can use and runs them through run_program. Each
 * lookup returns a renderer whose `missing` is either empty or gives the reason for a skip. The
 * ImageMagick probe goes from the cheapest question to a real trial drawing, and its answer is
 * kept for the process.
 */
#include "tests/support/svg_renderers.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/external_tools.h"
#include "tests/support/temp_dir.h"

ProgramRun SvgRenderer::render(const std::string& svg, const std::string& png) const {
  // The "msvg:" prefix names the coder outright instead of leaving the choice to ImageMagick.
  if (name == "ImageMagick")
    return run_program(program, {"msvg:" + svg, "-alpha", "off", "-depth", "8", "png:" + png});
  return run_program(program, {svg, "-o", png});
}

SvgRenderer rsvg_renderer() {
  SvgRenderer renderer{"rsvg-convert", find_tool("rsvg-convert"), ""};
  if (renderer.program.empty())
    renderer.missing = "rsvg-convert is not installed (Debian: librsvg2-bin)";
  // The plots name DejaVu Sans first; without it fontconfig picks another face, whose text the
  // pixel checks do not measure.
  else if (access("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", R_OK) != 0)
    renderer.missing = "no DejaVu Sans for rsvg-convert (Debian: fonts-dejavu-core)";
  return renderer;
}

static SvgRenderer probed_imagemagick() {
  SvgRenderer renderer{"ImageMagick", "", ""};
  const std::string convert = find_tool("convert");
  if (!convert.empty() &&
      run_program(convert, {"-version"}).out.find("ImageMagick") != std::string::npos)
    renderer.program = convert;
  if (renderer.program.empty()) {
    renderer.missing = "ImageMagick is not installed (Debian: imagemagick)";
    return renderer;
  }
  // Having convert is not enough, since render asks for the MSVG coder by name.
  if (run_program(convert, {"-list", "format"}).out.find("MSVG") == std::string::npos) {
    renderer.missing =
        "ImageMagick has no SVG renderer of its own (Debian: libmagickcore-6.q16-6-extra)";
    renderer.program.clear();
    return renderer;
  }
  TempDir dir;
  write_whole_file(dir.file("text.svg"),
                   "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\" "
                   "font-family=\"sans-serif\"><text x=\"2\" y=\"15\">Aa</text></svg>\n");
  // The trial needs `program` still set, as render runs it; it is cleared only afterwards. A
  // message about a font counts as failure even when the exit code is 0.
  const ProgramRun probe = renderer.render(dir.file("text.svg"), dir.file("text.png"));
  if (probe.exit_code != 0 || probe.err.find("font") != std::string::npos) {
    renderer.missing =
        "ImageMagick finds no font for sans-serif (Debian: fonts-urw-base35): " + probe.err;
    renderer.program.clear();
  }
  return renderer;
}

SvgRenderer imagemagick_renderer() {
  // Probed on the first call only; later calls return copies of that result.
  static const SvgRenderer renderer = probed_imagemagick();
  return renderer;
}
