// The chart's client-side painting, without a display: where lines, fills and rings put their
// colour, how much of it, and that a pixel where two segments meet is painted once.
#include <gtest/gtest.h>

#include "render/plot_raster.h"

#include <vector>

namespace {

constexpr Rgb white{255, 255, 255}, blue{0, 0, 255};

PlotRaster blank(int w, int h) { return PlotRaster(w, h, std::vector<Rgb>{white}); }

TEST(PlotRaster, RowsTakeTheirFaceColoursAndTheLastOneBelowThem) {
  const PlotRaster r(2, 3, std::vector<Rgb>{{1, 2, 3}, {4, 5, 6}});
  EXPECT_EQ(r.at(1, 0), (Rgb{1, 2, 3}));
  EXPECT_EQ(r.at(0, 1), (Rgb{4, 5, 6}));
  EXPECT_EQ(r.at(0, 2), (Rgb{4, 5, 6}));
  PlotRaster over(1, 1, std::vector<uint32_t>{0x102030});
  over.blend(0, 0, {0x30, 0x40, 0x50}, 0.5);
  EXPECT_EQ(over.at(0, 0), (Rgb{0x20, 0x30, 0x40}));
  over.blend(5, 5, blue, 1.0);  // outside: nothing
}

TEST(PlotRaster, ALevelLineThroughPixelCentresIsCrisp) {
  PlotRaster r = blank(20, 9);
  stroke_polyline(r, {{2.5, 4.5}, {17.5, 4.5}}, 1.6, blue);
  for (int x = 3; x <= 16; ++x) {
    EXPECT_EQ(r.at(x, 4), blue) << x;
    // The rows beside it get the band's last 0.3 of a pixel, the next ones nothing.
    EXPECT_EQ(r.at(x, 3), r.at(x, 5)) << x;
    EXPECT_GT(r.at(x, 3).red, 150) << x;
    EXPECT_LT(r.at(x, 3).red, 200) << x;
    EXPECT_EQ(r.at(x, 2), white) << x;
    EXPECT_EQ(r.at(x, 6), white) << x;
  }
  EXPECT_EQ(r.at(0, 4), white);  // round ends reach only the line's half width past its end
  EXPECT_EQ(r.at(19, 4), white);
}

TEST(PlotRaster, WhereSegmentsMeetAPixelIsPaintedOnceByItsLargestCoverage) {
  PlotRaster once = blank(30, 10), joined = blank(30, 10);
  stroke_polyline(once, {{2.2, 5.1}, {27.7, 5.1}}, 1.6, blue);
  stroke_polyline(joined, {{2.2, 5.1}, {15.0, 5.1}, {27.7, 5.1}}, 1.6, blue);
  EXPECT_EQ(joined.words, once.words);
}

TEST(PlotRaster, OnePointIsARoundDot) {
  PlotRaster r = blank(11, 11);
  stroke_polyline(r, {{5.5, 5.5}}, 3.0, blue);
  EXPECT_EQ(r.at(5, 5), blue);
  EXPECT_EQ(r.at(4, 5), r.at(6, 5));
  EXPECT_EQ(r.at(5, 4), r.at(5, 6));
  EXPECT_EQ(r.at(1, 1), white);
}

TEST(PlotRaster, TheFillLiesBetweenTheCurveAndTheBaseOverTheCurvesColumns) {
  PlotRaster r = blank(20, 20);
  fill_under_polyline(r, {{4.0, 10.0}, {16.0, 10.0}}, 18.0, blue, 0.5);
  const Rgb half{128, 128, 255};
  EXPECT_EQ(r.at(10, 12), half);
  EXPECT_EQ(r.at(10, 17), half);
  EXPECT_EQ(r.at(10, 9), white);   // above the curve
  EXPECT_EQ(r.at(10, 18), white);  // below the base
  EXPECT_EQ(r.at(2, 12), white);   // left of the first point
  EXPECT_EQ(r.at(17, 12), white);  // right of the last
  // A row the curve cuts halfway is covered halfway.
  PlotRaster cut = blank(20, 20);
  fill_under_polyline(cut, {{4.0, 9.5}, {16.0, 9.5}}, 18.0, blue, 1.0);
  EXPECT_EQ(cut.at(10, 9), (Rgb{128, 128, 255}));
  EXPECT_EQ(cut.at(10, 10), blue);
}

TEST(PlotRaster, ARingMarksItsCircleAndLeavesItsMiddle) {
  PlotRaster r = blank(21, 21);
  stroke_ring(r, {10.5, 10.5}, 5.0, 1.6, blue);
  EXPECT_EQ(r.at(10, 10), white);
  for (auto [x, y] : {std::pair{15, 10}, {5, 10}, {10, 15}, {10, 5}}) EXPECT_EQ(r.at(x, y), blue);
  EXPECT_EQ(r.at(18, 10), white);
}

TEST(PlotRaster, ARoundedOutlineFollowsItsCorners) {
  PlotRaster r = blank(40, 30);
  stroke_rounded_rect(r, 4, 4, 36, 26, 6, 2.0, blue);
  EXPECT_EQ(r.at(20, 4), blue);  // straight sides: on the edge, both pixels of the width
  EXPECT_EQ(r.at(20, 3), blue);
  EXPECT_EQ(r.at(35, 15), blue);
  EXPECT_EQ(r.at(3, 3), white);  // the corner is cut: nothing at the rectangle's own corner
  EXPECT_EQ(r.at(20, 15), white);
  // On the corner's arc, 45 degrees round from (10, 10): painted.
  EXPECT_GT(255 - r.at(5, 5).red, 100);
}

}  // namespace
