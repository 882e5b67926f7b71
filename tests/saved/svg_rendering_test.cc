// The saved plot as renderers draw it, in a dark theme (nord), a light one (solarized-light) and
// without one: rsvg-convert and ImageMagick's own renderer, each decoded with libpng and its
// pixels read where the figures put the curves, the fills, the bands and the text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/themes.h"
#include "saved/svg_colours.h"
#include "saved/svg_plot_layout.h"
#include "tests/saved/test_recordings.h"
#include "tests/support/svg_renderers.h"
#include "tests/support/temp_dir.h"

namespace {

struct Look {
  const char* theme;  // null: none
  PaletteColour background;
  PaletteColour panel;
  PaletteColour text;
  PaletteColour cpu;
  PaletteColour rss;
};

const Look looks[] = {
    {nullptr,
     {0xFF, 0xFF, 0xFF},
     {0xFF, 0xFF, 0xFF},
     {0x1F, 0x23, 0x28},
     {0x1F, 0x77, 0xB4},
     {0xD9, 0x5F, 0x02}},
    {"nord",
     {0x2E, 0x34, 0x40},
     {0x3B, 0x42, 0x52},
     {0xEC, 0xEF, 0xF4},
     {0x88, 0xC0, 0xD0},
     {0xD0, 0x87, 0x70}},
    {"solarized-light",
     {0xFD, 0xF6, 0xE3},
     {0xEE, 0xE8, 0xD5},
     {0x58, 0x6E, 0x75},
     {0x26, 0x8B, 0xD2},
     {0xCB, 0x4B, 0x16}},
};

class RenderedPlot : public testing::TestWithParam<SvgRenderer (*)()> {
 protected:
  void SetUp() override {
    renderer = GetParam()();
    if (!renderer.missing.empty()) GTEST_SKIP() << renderer.missing;
  }

  // The recording's plot in `look`, rendered.
  Rendering rendered(const Look& look, const Recording& recording) {
    saved_svg_in(look.theme ? find_theme(look.theme) : nullptr, recording, dir.file("plot.svg"));
    const ProgramRun run = renderer.render(dir.file("plot.svg"), dir.file("plot.png"));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    Rendering picture{decode_png_file(dir.file("plot.png"))};
    EXPECT_TRUE(picture.png.ok) << picture.png.error;
    return picture;
  }

  SvgRenderer renderer;
  TempDir dir;
};

std::string renderer_name(const testing::TestParamInfo<SvgRenderer (*)()>& info) {
  return info.param == rsvg_renderer ? "Rsvg" : "ImageMagick";
}

INSTANTIATE_TEST_SUITE_P(Renderers, RenderedPlot,
                         testing::Values(rsvg_renderer, imagemagick_renderer), renderer_name);

// Whether the box holds text drawn in `colour`, and nothing near black where black is not the
// text's colour (ImageMagick drew all text black once).
void expect_text_in(const Rendering& picture, double left, double top, double right, double bottom,
                    PaletteColour colour, const char* what) {
  EXPECT_GT(picture.count(left, top, right, bottom, colour, 40), 10) << what;
  if (colour_distance(colour, {0, 0, 0}) > 200) {
    EXPECT_EQ(picture.count(left, top, right, bottom, {0, 0, 0}, 60), 0) << what;
  }
}

TEST_P(RenderedPlot, CurvesFillsAndTextWhereTheFiguresPutThem) {
  // CPU climbs from 0 to 100 %, RSS from 10 to 80 MB, over 10 samples 0.5 s apart: both value
  // axes end at their maxima (100 and 80), the time axis at 5 s, its first tick at or after the
  // last sample.
  Recording recording = recording_of(10, [](int i) {
    return SampleFigures{100.0 * i / 9, 10240 + 71680L * i / 9};
  });
  for (int i = 0; i < 10; ++i) recording.elapsed_s[i] = i * 0.5;
  // The heading is the command as typed. ImageMagick's own renderer drops a drawn text from a
  // "/*" on (it reads a comment there), which the file leaves to the renderer: it gets a command
  // as long without one.
  recording.command = GetParam() == rsvg_renderer
                          ? "ls recorder/*.cc | xargs -P 4 -I S c++ -std=c++20 -O2 -I. -c S"
                          : "ls recorder/a.cc | xargs -P 4 -I S c++ -std=c++20 -O2 -I. -c S";
  recording.end = {CommandEnd::Exited, 0};
  const PlotLayout layout = plot_layout(1, false);
  for (const Look& look : looks) {
    SCOPED_TRACE(look.theme ? look.theme : "no theme");
    const Rendering picture = rendered(look, recording);
    ASSERT_EQ(picture.png.width, svg_plot_width);
    ASSERT_EQ(picture.png.height, layout.height);
    EXPECT_EQ(colour_text(picture.at(2, 2)), colour_text(look.background));
    EXPECT_EQ(colour_text(picture.at(layout.cpu.left + 3, layout.cpu.top + 3)),
              colour_text(look.panel));

    // Halfway between samples, on each line; nowhere near where the other series would be;
    // below each line its faint fill, the series' colour a little into the chart's face, and
    // well above it the bare face.
    for (double t : {0.75, 2.25, 3.75}) {
      SCOPED_TRACE(t);
      const double share = t / 5;
      const PlotArea& cpu = layout.cpu;
      const PlotArea& rss = layout.rss;
      const double x = cpu.left + share * (cpu.right - cpu.left);
      const double cpu_y = cpu.bottom - t / 4.5 * (cpu.bottom - cpu.top);
      const double rss_y = rss.bottom - (10 + 70 * t / 4.5) / 80 * (rss.bottom - rss.top);
      EXPECT_TRUE(picture.near(x, cpu_y, look.cpu)) << colour_text(picture.at(x, cpu_y));
      EXPECT_TRUE(picture.near(x, rss_y, look.rss)) << colour_text(picture.at(x, rss_y));
      EXPECT_FALSE(picture.near(x, cpu_y, look.rss));
      EXPECT_FALSE(picture.near(x, rss_y, look.cpu));
      const double below = cpu.bottom - 6;
      EXPECT_LE(colour_distance(picture.at(x + 3, below), mixed(look.panel, look.cpu, 0.15)), 6)
          << colour_text(picture.at(x + 3, below));
      const double above = (cpu.top + cpu_y) / 2 - 3;
      EXPECT_FALSE(picture.near(x, above, look.cpu, 1)) << colour_text(picture.at(x, above));
    }

    // The heading in the text's colour, all of it.
    expect_text_in(picture, layout.cpu.left, 12, layout.cpu.left + 60, 36, look.text,
                   "the heading's start");
    expect_text_in(picture, layout.cpu.left + 380, 12, layout.cpu.right, 36, look.text,
                   "the heading's end");
    expect_text_in(picture, layout.cpu.left, layout.cpu.top - 24, layout.cpu.left + 60,
                   layout.cpu.top - 6, look.text, "the chart's title");
  }
}

TEST_P(RenderedPlot, StackedBandsAndTheirLegendInTheirColours) {
  // Five bands of their own and the two smallest names as "other".
  const Recording recording = tree_recording(7);
  const PlotLayout layout = plot_layout(1, true);
  const double band_tops[] = {60, 110, 150, 180, 200, 215};
  const AxisTicks ticks = ticks_up_to(215, 5);
  for (const Look& look : looks) {
    SCOPED_TRACE(look.theme ? look.theme : "no theme");
    const PlotColours colours = plot_colours_for(look.theme ? find_theme(look.theme) : nullptr);
    const Rendering picture = rendered(look, recording);
    ASSERT_EQ(picture.png.height, layout.height);
    const PlotArea& cpu = layout.cpu;
    auto y_of = [&](double percent) {
      return cpu.bottom - percent / ticks.end * (cpu.bottom - cpu.top);
    };
    std::vector<PaletteColour> bands(std::begin(colours.stack), std::end(colours.stack));
    bands.push_back(colours.other);
    // In the middle of each band, at a few times within the buckets' middles (0.25 to 4.5 s),
    // clear of the ring at the first peak (0.5 s).
    for (double t : {0.8, 2.0, 3.9}) {
      SCOPED_TRACE(t);
      const double x = cpu.left + t / 5 * (cpu.right - cpu.left);
      double below = 0;
      for (size_t b = 0; b < bands.size(); ++b) {
        SCOPED_TRACE(b);
        const double y = y_of((below + band_tops[b]) / 2);
        EXPECT_LE(colour_distance(picture.at(x, y), bands[b]), 6) << colour_text(picture.at(x, y));
        below = band_tops[b];
      }
      // The tree's own CPU over them (a thin line, so its colour is blended at its edges), and
      // the bare face above.
      EXPECT_TRUE(picture.near(x, y_of(215), look.text, 1, 60))
          << colour_text(picture.at(x, y_of(215)));
      EXPECT_EQ(colour_text(picture.at(x + 3, y_of(240))), colour_text(look.panel));
    }
    // The legend, bottom band first, left to right: each swatch (a block of its colour, which
    // no letter makes) further right than the one before, then the line's entry and the names
    // in the text's colour.
    const double top = layout.legend_y - 7;
    const double bottom = layout.legend_y - 1;
    double previous = cpu.left - 1;
    for (size_t b = 0; b < bands.size(); ++b) {
      SCOPED_TRACE(b);
      double first = -1;
      for (double x = cpu.left; x < cpu.right && first < 0; ++x)
        if (picture.count(x, top, x + 6, bottom, bands[b], 6) == 36) first = x;
      EXPECT_GT(first, previous);
      previous = first;
    }
    expect_text_in(picture, cpu.left, top - 2, cpu.right, bottom + 3, look.text, "the legend");
  }
}

}  // namespace
