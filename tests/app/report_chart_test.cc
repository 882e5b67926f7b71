// The report's chart in the program's own window, opened in the test process in three looks (no
// theme, a dark and a light one): what the window feeds it from the example and from a recording
// of a real command, and where its curves, points and the ring round each maximum land in the
// window's pixels, computed from the figures the report prints.
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include <X11/Xlib.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/redraw_window.h"
#include "app/report_chart.h"
#include "app/window_actions.h"
#include "app/window_handles.h"
#include "frame/common_options.h"
#include "frame/look_settings.h"
#include "frame/themes.h"
#include "tests/support/in_process_window.h"
#include "tests/support/test_process.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_probe.h"
#include "tests/support/xvfb_environment.h"
#include "widgets/chart.h"
#include "widgets/entry.h"
#include "widgets/text_view.h"

namespace {

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

uint32_t packed(const PaletteColour& c) {
  return static_cast<uint32_t>(c.red) << 16 | static_cast<uint32_t>(c.green) << 8 | c.blue;
}

// The looks, each with the colours its chart is to draw: the saved plot's blue and orange
// without a theme, the palette's blue and orange with one, or where that falls short of 3:1 on
// the chart's face the nearest colour that reaches it; the ring in the text colour.
struct NoTheme {
  static constexpr const char* theme = nullptr;
  static uint32_t cpu() { return 0x1F77B4; }
  static uint32_t rss() { return 0xD95F02; }
  static uint32_t ring() { return 0x141414; }
};
struct Nord {
  static constexpr const char* theme = "nord";
  static uint32_t cpu() { return packed(find_theme(theme)->palette.blue); }
  static uint32_t rss() { return 0xD69581; }  // its orange D08770, lightened
  static uint32_t ring() { return 0xECEFF4; }
};
struct SolarizedLight {
  static constexpr const char* theme = "solarized-light";
  static uint32_t cpu() { return 0x217AB9; }  // its blue 268BD2, darkened
  static uint32_t rss() { return packed(find_theme(theme)->palette.orange); }
  static uint32_t ring() { return 0x4B5E63; }  // its text, made readable on the face
};

// A sample line of the report: "sample K: cpu C% rss R MB", its figures to one decimal (within
// 0.05 of the figure itself, and a hair for a half printed either way).
struct Printed {
  double cpu, rss;
};
std::vector<Printed> printed_samples(const std::string& report) {
  std::vector<Printed> samples;
  const std::regex line("sample [0-9]+: cpu ([0-9.]+)% rss ([0-9.]+) MB");
  for (auto it = std::sregex_iterator(report.begin(), report.end(), line);
       it != std::sregex_iterator(); ++it)
    samples.push_back({std::atof((*it)[1].str().c_str()), std::atof((*it)[2].str().c_str())});
  return samples;
}

template <typename Look>
struct ChartInLook : testing::Test {
  static inline Atom wm_delete_window = 0;

  static void SetUpTestSuite() {
    if constexpr (Look::theme != nullptr)
      open_window_in_look(find_theme(Look::theme), wm_delete_window);
    else
      open_window_in_look(nullptr, wm_delete_window);
  }
  static void TearDownTestSuite() { close_window_in_look(); }
  void SetUp() override {
    for (Entry* e : {pid_entry, command_entry, interval_entry, samples_entry}) e->set_text("");
  }

  static Capture now() {
    redraw_window();
    XSync(display, False);
    return capture_window(display, main_window);
  }

  // Every point of each panel at its place: the pixel holding the point is the series' colour
  // (the point's dot), and a pixel next to the middle of each segment is mostly that colour (the
  // anti-aliased line, which shares a level stretch between two rows when it runs between them).
  static void expect_curves_at_their_places(const Capture& c) {
    const std::vector<ChartPanelPlace> places =
        report_chart->layout(style_registry.find_style(report_chart->style_name));
    ASSERT_EQ(places.size(), 2u);
    const uint32_t colours[] = {Look::cpu(), Look::rss()};
    for (size_t p = 0; p < 2; ++p) {
      const ChartSeries& series = report_chart->panels[p];
      const ChartPanelPlace& place = places[p];
      SCOPED_TRACE(series.title);
      auto near = [&](double x, double y, int reach) {
        for (int dy = -reach; dy <= reach; ++dy)
          for (int dx = -reach; dx <= reach; ++dx)
            if (channel_distance(c.at(static_cast<int>(x) + dx, static_cast<int>(y) + dy),
                                 colours[p]) <= 64)
              return true;
        return false;
      };
      for (size_t i = 0; i < series.values.size(); ++i) {
        const double x = place.x(series.times[i]), y = place.y(series.values[i]);
        EXPECT_EQ(c.at(static_cast<int>(x), static_cast<int>(y)), colours[p])
            << "point " << i << " at " << x << ", " << y;
        if (i == 0) continue;
        const double mx = (x + place.x(series.times[i - 1])) / 2;
        const double my = (y + place.y(series.values[i - 1])) / 2;
        EXPECT_TRUE(near(mx, my, 1)) << "segment " << i << " at " << mx << ", " << my;
        // Well above the segment the plot is bare.
        if (my - 12 > place.top) {
          EXPECT_FALSE(near(mx, my - 12, 1)) << "above segment " << i;
        }
      }
    }
  }

  // The ring round a panel's largest value: the text colour five pixels from it, all round.
  static void expect_ring_round_the_maximum(const Capture& c, size_t panel) {
    const std::vector<ChartPanelPlace> places =
        report_chart->layout(style_registry.find_style(report_chart->style_name));
    const ChartSeries& series = report_chart->panels[panel];
    size_t peak = 0;
    for (size_t i = 1; i < series.values.size(); ++i)
      if (series.values[i] > series.values[peak]) peak = i;
    const double cx = places[panel].x(series.times[peak]);
    const double cy = places[panel].y(series.values[peak]);
    int on_ring = 0;
    for (int k = 0; k < 16; ++k) {
      const double a = k * M_PI / 8;
      const int x = static_cast<int>(std::floor(cx + Chart::peak_ring_radius * std::cos(a)));
      const int y = static_cast<int>(std::floor(cy + Chart::peak_ring_radius * std::sin(a)));
      bool found = false;
      for (int dy = -1; dy <= 1 && !found; ++dy)
        for (int dx = -1; dx <= 1 && !found; ++dx)
          found = channel_distance(c.at(x + dx, y + dy), Look::ring()) <= 40;
      on_ring += found;
    }
    EXPECT_GE(on_ring, 14) << series.title << " peak at " << cx << ", " << cy;
    // Inside the ring, the point itself in the series' colour.
    EXPECT_EQ(c.at(static_cast<int>(cx), static_cast<int>(cy)),
              panel == 0 ? Look::cpu() : Look::rss());
  }
};

using Looks = testing::Types<NoTheme, Nord, SolarizedLight>;
struct LookNames {
  template <typename T>
  static std::string GetName(int) {
    return T::theme ? T::theme : "none";
  }
};
TYPED_TEST_SUITE(ChartInLook, Looks, LookNames);

TYPED_TEST(ChartInLook, TheExampleIsDrawnFromItsFiguresWithoutTheFirstCpuSample) {
  show_example_data("mock data");
  ASSERT_EQ(report_chart->panels.size(), 2u);
  const ChartSeries& cpu = report_chart->panels[0];
  const ChartSeries& rss = report_chart->panels[1];
  // The example: ten samples 0.5 s apart; the first one's CPU figure is no measurement.
  const std::vector<Printed> printed = printed_samples(report_view->text);
  ASSERT_EQ(printed.size(), 10u);
  ASSERT_EQ(cpu.values.size(), 9u);
  ASSERT_EQ(rss.values.size(), 10u);
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_DOUBLE_EQ(rss.times[i], 0.5 * i);
    EXPECT_NEAR(rss.values[i], printed[i].rss, 0.051);
    if (i > 0) {
      EXPECT_NEAR(cpu.values[i - 1], printed[i].cpu, 0.051);
    }
  }
  EXPECT_EQ(report_chart->note, "");  // nothing is running
  const Capture c = this->now();
  this->expect_curves_at_their_places(c);
  this->expect_ring_round_the_maximum(c, 0);
  this->expect_ring_round_the_maximum(c, 1);
}

// A command that keeps the CPU busy for a while and then sleeps: samples 0.1 s apart, each drawn
// where its printed figures put it, the time axis ending at the last sample.
TYPED_TEST(ChartInLook, ARecordingOfACommandIsDrawnWhereItsFiguresAre) {
  command_entry->set_text("i=0; while [ $i -lt 60000 ]; do i=$((i+1)); done; exec sleep 30");
  interval_entry->set_text("0.1");
  samples_entry->set_text("8");
  record_from_fields();
  const std::vector<Printed> printed = printed_samples(report_view->text);
  ASSERT_EQ(printed.size(), 8u) << report_view->text;
  EXPECT_TRUE(reaped_or_ended_now(report_pid(report_view->text)));
  const ChartSeries& cpu = report_chart->panels[0];
  const ChartSeries& rss = report_chart->panels[1];
  ASSERT_EQ(cpu.values.size(), 7u);
  ASSERT_EQ(rss.values.size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_NEAR(rss.values[i], printed[i].rss, 0.051) << i;
    EXPECT_NEAR(rss.times[i], 0.1 * i, 0.05) << i;  // on the sampling grid
    if (i > 0) {
      EXPECT_NEAR(cpu.values[i - 1], printed[i].cpu, 0.051) << i;
      EXPECT_DOUBLE_EQ(cpu.times[i - 1], rss.times[i]);
    }
  }
  EXPECT_DOUBLE_EQ(report_chart->time_end(), rss.times.back());
  EXPECT_EQ(report_chart->note, "");
  const Capture c = this->now();
  this->expect_curves_at_their_places(c);
  this->expect_ring_round_the_maximum(c, 0);
}

// While a recording runs the time axis spans the run asked for (count x interval) and the note
// counts down to its end; each sample adds one point. Fed as the recording hooks feed it, sample
// by sample, the series growing as the run adds them.
TYPED_TEST(ChartInLook, EachSampleOfALiveRecordingAddsAPoint) {
  Recording recording;
  recording.interval = 0.5;
  const int total = 6;
  recording.sample_limit = total;
  std::vector<int> rss_points;
  for (int k = 1; k <= total; ++k) {
    recording.cpu.push_back(k == 1 ? 0 : 10.0 * k);
    recording.rss_mb.push_back(20 + k);
    recording.rss_kb.push_back((20 + k) * 1024);
    recording.elapsed_s.push_back(0.5 * (k - 1));
    recording.processes.push_back(1);
    recording.point_count = k;
    show_recording_chart(recording, true);
    EXPECT_EQ(report_chart->panels[1].values.size(), static_cast<size_t>(k));
    EXPECT_DOUBLE_EQ(report_chart->time_span, 3.0);
    const Capture c = this->now();
    this->expect_curves_at_their_places(c);
    // The RSS points drawn so far: runs of columns where the series colour is a dot's height.
    const ChartPanelPlace place =
        report_chart->layout(style_registry.find_style(report_chart->style_name))[1];
    int dots = 0;
    bool in_dot = false;
    for (int x = place.left - 3; x < place.right + 3; ++x) {
      int tall = 0;
      for (int y = place.top - 3; y < place.bottom + 3; ++y)
        tall += channel_distance(c.at(x, y), TypeParam::rss()) <= 24;
      const bool dot_column = tall >= 3;
      dots += dot_column && !in_dot;
      in_dot = dot_column;
    }
    rss_points.push_back(dots);
    {
      char note[64];
      std::snprintf(note, sizeof note, "%.1f s elapsed, %.1f s left", 0.5 * (k - 1),
                    3.0 - 0.5 * (k - 1));
      EXPECT_EQ(report_chart->note, note);
    }
  }
  EXPECT_EQ(rss_points, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  // To the command's end there is no planned end: nothing is left, the axis grows.
  recording.until_exit = true;
  recording.sample_limit = 0;
  show_recording_chart(recording, true);
  EXPECT_EQ(report_chart->note, "2.5 s elapsed, until the command ends");
  EXPECT_DOUBLE_EQ(report_chart->time_span, 0);
  show_example_data("mock data");
}

}  // namespace
