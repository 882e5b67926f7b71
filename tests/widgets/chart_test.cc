// The chart widget on its own in the widget tests' window, without a theme: how it lays its
// panels out for the numbers it is given, and what it draws with none or very many of them.
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include "widgets/chart.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/widgets/widget_window.h"

namespace {

constexpr Rgb cpu_colour{0x1F, 0x77, 0xB4}, rss_colour{0xD9, 0x5F, 0x02};

ChartSeries series(const char* title, const char* unit, Rgb colour, std::vector<double> values,
                   double step = 0.5, double first = 0) {
  ChartSeries s;
  s.title = title;
  s.unit = unit;
  s.colour = colour;
  for (size_t i = 0; i < values.size(); ++i) s.times.push_back(first + step * i);
  s.values = std::move(values);
  return s;
}

struct ChartDrawing : WidgetWindow {
  Chart chart{"no samples", 20, 212, 720, 176};
  Style style() { return style_registry.find_style(""); }
  Capture drawn() {
    XClearWindow(display, main_window);
    chart.draw();
    return capture();
  }
};

TEST_F(ChartDrawing, PanelsStackUnderTheirHeadersOverOneTimeAxis) {
  chart.panels = {series("CPU", "%", cpu_colour, {12, 45, 80, 65, 30, 90, 55, 20, 5}, 0.5, 0.5),
                  series("RSS", "MB", rss_colour, {42, 45, 48, 52, 55, 55, 58, 60, 60, 61})};
  const std::vector<ChartPanelPlace> places = chart.layout(style());
  ASSERT_EQ(places.size(), 2u);
  const ChartPanelPlace &cpu = places[0], &rss = places[1];
  // The same plot width and height, one above the other within the chart, a header's height
  // apart; right of the value labels.
  EXPECT_EQ(cpu.left, rss.left);
  EXPECT_EQ(cpu.right, rss.right);
  EXPECT_EQ(cpu.bottom - cpu.top, rss.bottom - rss.top);
  EXPECT_GT(rss.top, cpu.bottom + 13);
  EXPECT_GT(cpu.top, chart.y + 13);
  EXPECT_LT(rss.bottom + 13, chart.bottom);
  EXPECT_GT(cpu.left, chart.x + text_width(style(), "100 %"));
  EXPECT_LT(cpu.right, chart.right);
  // Round axes covering the data: 90 % under 100, 61 MB under 80 (grid every 20).
  EXPECT_DOUBLE_EQ(cpu.value_end, 100);
  EXPECT_DOUBLE_EQ(rss.value_end, 80);
  EXPECT_DOUBLE_EQ(rss.value_step, 20);
  // Both share the time axis, 0 to the last point, from the first column's centre to the last's.
  EXPECT_DOUBLE_EQ(cpu.time_end, 4.5);
  EXPECT_DOUBLE_EQ(cpu.x(0), cpu.left + 0.5);
  EXPECT_DOUBLE_EQ(cpu.x(4.5), cpu.right - 0.5);
  EXPECT_DOUBLE_EQ(cpu.y(0), cpu.bottom - 0.5);
  EXPECT_DOUBLE_EQ(cpu.y(100), cpu.top + 0.5);
  // A span asked for beyond the data (a recording still running) widens the axis.
  chart.time_span = 9.5;
  EXPECT_DOUBLE_EQ(chart.layout(style())[1].time_end, 9.5);
}

TEST_F(ChartDrawing, WithoutValuesOnlyItsTextIsShownInTheMiddle) {
  const Capture empty = drawn();
  constexpr uint32_t muted = 0x606060;  // the chart's own label colour without a theme
  EXPECT_GT(empty.count(muted, 300, 290, 160, 20), 20);
  EXPECT_EQ(empty.count(muted, 20, 212, 280, 176), 0);
  chart.panels = {series("CPU", "%", cpu_colour, {}), series("RSS", "MB", rss_colour, {})};
  EXPECT_EQ(drawn(), empty);
}

// Far more points than pixel columns: each column keeps its lowest and highest value, so a spike
// of one sample among thousands still reaches the top.
TEST_F(ChartDrawing, ASpikeAmongThousandsOfPointsIsKept) {
  std::vector<double> values(6000, 10.0);
  values[3333] = 100;
  chart.panels = {series("CPU", "%", cpu_colour, values, 0.01)};
  const Capture c = drawn();
  const ChartPanelPlace place = chart.layout(style())[0];
  const int spike_x = static_cast<int>(place.x(3333 * 0.01));
  int top_ink = place.bottom;
  for (int x = spike_x - 1; x <= spike_x + 1; ++x)
    for (int y = place.top; y < place.bottom; ++y)
      if (c.at(x, y) == 0x1F77B4) top_ink = std::min(top_ink, y);
  EXPECT_LE(top_ink, place.top + 1);
  // Elsewhere the line stays at 10 %.
  const int level = static_cast<int>(place.y(10));
  EXPECT_EQ(c.at(place.left + 40, level), 0x1F77B4u);
  EXPECT_NE(c.at(place.left + 40, level - 6), 0x1F77B4u);
}

}  // namespace

// A long series fed a sample at a time stays within its bound at every length, keeps its spike
// and its first and last moments, and is as fine at its start as at its end; a short one is kept
// as it came.
TEST(ChartPoints, ALongSeriesStaysBoundedEvenAndKeepsItsSpike) {
  constexpr size_t bound = 64;
  struct Case {
    int samples;
    int spike_at;  // -1: none
  } cases[] = {{10, -1}, {64, 3}, {65, 64}, {1000, 1}, {100000, 77777}, {100001, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.samples);
    ChartSeries series;
    size_t most = 0;
    for (int i = 0; i < c.samples; ++i) {
      append_chart_point(series, i, i == c.spike_at ? 1000.0 : 10 + 5 * std::sin(i * 0.01), bound);
      most = std::max(most, series.times.size());
    }
    ASSERT_EQ(series.times.size(), series.values.size());
    EXPECT_LE(most, bound + 2);
    if (c.samples <= static_cast<int>(bound)) {
      EXPECT_EQ(series.times.size(), static_cast<size_t>(c.samples));
      EXPECT_EQ(series.times.back(), c.samples - 1);
    }
    if (c.spike_at >= 0) {
      EXPECT_EQ(*std::max_element(series.values.begin(), series.values.end()), 1000.0);
    }
    EXPECT_LE(series.times.front(), series.bucket);
    EXPECT_GE(series.times.back(), c.samples - 1 - series.bucket);
    // No gap wider than two buckets anywhere: the start is not thinned more than the end.
    for (size_t k = 1; k < series.times.size(); ++k)
      EXPECT_LE(series.times[k] - series.times[k - 1], 2.0 * series.bucket) << k;
    EXPECT_TRUE(std::is_sorted(series.times.begin(), series.times.end()));
  }
}
