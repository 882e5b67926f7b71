// The contrast table: the program's window opened in the test process in each of its 13 looks
// (the 12 themes and none), its widgets drawn as they are at start-up and after typing and
// selecting, and the figures taken from the pixels they drew. In every look typed and report text
// reads at 4.5:1 or more against the face under it, a placeholder at 3:1 or more and apart from
// typed text, a button's caption (also under the pointer) and a status line at 4.5:1, and a
// selection changes the face at least as much as solarized-light's did before it was made more
// visible (a mean channel change of 31.7 of 255).
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/redraw_window.h"
#include "app/window_actions.h"
#include "app/window_focus.h"
#include "app/window_handles.h"
#include "frame/common_options.h"
#include "frame/look_settings.h"
#include "frame/themes.h"
#include "render/contrast.h"
#include "tests/support/in_process_window.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_probe.h"
#include "tests/support/xvfb_environment.h"
#include "widgets/button.h"
#include "widgets/chart.h"
#include "widgets/entry.h"
#include "widgets/label.h"
#include "widgets/text_view.h"

namespace {

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

constexpr double solarized_light_selection_before = 31.7;

Rgb rgb(uint32_t p) {
  return {static_cast<int32_t>(p >> 16), static_cast<int32_t>((p >> 8) & 0xFF),
          static_cast<int32_t>(p & 0xFF)};
}
// Text on a face, read off the pixels of rows top .. bottom - 1 and columns left .. right - 1:
// each row's face colour is taken at column `blank` (where that row holds no text), the text's
// colour is the most frequent one that differs from it (the core font draws no in-between
// shades), and the figure is the lowest contrast of that colour with the face of any row it is on.
struct Ink {
  uint32_t colour = 0;
  double contrast = 0;
  Rgb face;  // where the contrast is lowest
  bool found = false;
};
Ink ink_on_face(const Capture& c, int left, int right, int top, int bottom, int blank) {
  std::map<uint32_t, int> counts;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      if (channel_distance(c.at(x, y), c.at(blank, y)) > 12) ++counts[c.at(x, y)];
  Ink ink;
  int most = 0;
  for (const auto& [colour, n] : counts)
    if (n > most) most = n, ink.colour = colour;
  if (most < 10) return ink;
  ink.found = true;
  ink.contrast = 100;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      if (c.at(x, y) == ink.colour) {
        const double ratio = contrast_ratio(rgb(ink.colour), rgb(c.at(blank, y)));
        if (ratio < ink.contrast) ink.contrast = ratio, ink.face = rgb(c.at(blank, y));
      }
  return ink;
}

// Look I of the 13: the theme of that row of the table, or none for 12.
template <int I>
struct LookAt {
  static const Theme* theme() { return I < theme_count ? &theme_table[I] : nullptr; }
  static std::string name() { return I < theme_count ? theme_table[I].theme_id : "none"; }
};

template <typename Look>
struct ContrastInLook : testing::Test {
  static inline Atom wm_delete_window = 0;

  static void SetUpTestSuite() { open_window_in_look(Look::theme(), wm_delete_window); }
  static void TearDownTestSuite() { close_window_in_look(); }
  static Capture now() {
    redraw_window();
    XSync(display, False);
    return capture_window(display, main_window);
  }
};

using Looks =
    testing::Types<LookAt<0>, LookAt<1>, LookAt<2>, LookAt<3>, LookAt<4>, LookAt<5>, LookAt<6>,
                   LookAt<7>, LookAt<8>, LookAt<9>, LookAt<10>, LookAt<11>, LookAt<12>>;
struct LookNames {
  template <typename T>
  static std::string GetName(int) {
    return T::name();
  }
};
TYPED_TEST_SUITE(ContrastInLook, Looks, LookNames);

TYPED_TEST(ContrastInLook, TextHintsSelectionAndCaptionsReachTheirFigures) {
  const std::string look = TypeParam::name();
  // The fields' text band: glyph rows of a 32-pixel entry; a blank column near its right end.
  const auto band = [](const Entry* e) { return std::pair{e->y + 9, e->y + 24}; };

  // At start-up the fields show their placeholders.
  for (Entry* e : {pid_entry, command_entry, interval_entry, samples_entry}) e->set_text("");
  focus_widget(nullptr);
  Capture c = TestFixture::now();
  const auto [top, bottom] = band(pid_entry);
  const Ink hint =
      ink_on_face(c, pid_entry->x + 4, pid_entry->right - 30, top, bottom, pid_entry->right - 10);
  ASSERT_TRUE(hint.found) << look;

  // Typed text, unfocused, in the interval field; selected text in the command field.
  interval_entry->set_text("0.25");
  command_entry->set_text("echo hello");
  focus_widget(command_entry);
  command_entry->anchor = 0;
  command_entry->caret = static_cast<int>(command_entry->text.size());
  c = TestFixture::now();
  const Ink typed = ink_on_face(c, interval_entry->x + 4, interval_entry->x + 60, top + 80,
                                bottom + 80, interval_entry->right - 10);
  ASSERT_TRUE(typed.found) << look;
  // The selection's colour: the most frequent one under the selected text.
  std::map<uint32_t, int> under;
  const int from = command_entry->text_origin_x(), to = from + command_entry->prefix_width(10);
  for (int y = command_entry->y + 6; y < command_entry->bottom - 6; ++y)
    for (int x = from; x < to; ++x) ++under[c.at(x, y)];
  uint32_t selection = 0;
  int most = 0;
  for (const auto& [colour, n] : under)
    if (n > most) most = n, selection = colour;
  const int middle_row = (command_entry->y + command_entry->bottom) / 2;
  const Rgb face = rgb(c.at(command_entry->right - 40, middle_row));

  // The report view's text, a button's caption, the status line.
  const Ink report = ink_on_face(c, report_view->x + 4, report_view->x + 300, report_view->y + 8,
                                 report_view->bottom - 8, report_view->right - 30);
  const Ink caption =
      ink_on_face(c, record_button->x + 40, record_button->right - 40, record_button->y + 8,
                  record_button->bottom - 8, record_button->x + 20);
  const Ink status = ink_on_face(c, status_label->x, status_label->x + 200, status_label->y,
                                 status_label->bottom, status_label->right - 5);
  record_button->hovered = true;
  c = TestFixture::now();
  const Ink hovered =
      ink_on_face(c, record_button->x + 40, record_button->right - 40, record_button->y + 8,
                  record_button->bottom - 8, record_button->x + 20);
  record_button->hovered = false;

  std::printf(
      "%-17s text %5.2f  report %5.2f  hint %5.2f  hint/text %4.2f  selection %5.1f "
      "(%4.2f, text on it %5.2f)  caption %5.2f  hovered %5.2f  status %5.2f\n",
      look.c_str(), typed.contrast, report.contrast, hint.contrast,
      contrast_ratio(rgb(hint.colour), rgb(typed.colour)), channel_change(rgb(selection), face),
      contrast_ratio(rgb(selection), face), contrast_ratio(rgb(typed.colour), rgb(selection)),
      caption.contrast, hovered.contrast, status.contrast);

  EXPECT_GE(typed.contrast, text_contrast) << look;
  ASSERT_TRUE(report.found) << look;
  EXPECT_GE(report.contrast, text_contrast) << look;
  EXPECT_GE(hint.contrast, placeholder_contrast) << look;
  EXPECT_GE(contrast_ratio(rgb(hint.colour), rgb(typed.colour)), placeholder_apart) << look;
  EXPECT_GE(channel_change(rgb(selection), face), solarized_light_selection_before) << look;
  EXPECT_GE(contrast_ratio(rgb(selection), face), selection_face_contrast) << look;
  // The selected text is the typed text's colour, on the selection.
  EXPECT_GT(c.count(typed.colour, from, command_entry->y + 4, to - from, 24), 30) << look;
  EXPECT_GE(contrast_ratio(rgb(typed.colour), rgb(selection)), selection_text_contrast) << look;
  ASSERT_TRUE(caption.found && hovered.found && status.found) << look;
  EXPECT_GE(caption.contrast, text_contrast) << look;
  EXPECT_GE(hovered.contrast, text_contrast) << look;
  EXPECT_GE(status.contrast, text_contrast) << look;
  // Under the pointer the face changes clearly.
  EXPECT_NE(hovered.face, caption.face) << look;

  for (Entry* e : {pid_entry, command_entry, interval_entry, samples_entry}) e->set_text("");
  focus_widget(nullptr);
}


// The chart's lines and fills, read off the example recording the window shows at start-up: the
// face of every row is taken at the chart's left side, left of the value labels, where nothing
// is drawn on it; the line's colour is the one most often the strongest against the face down a
// column, the fill's the one most often just above the panel's bottom.
struct SeriesLook {
  double line_contrast = 0;  // the lowest of the line's colour against the face of its rows
  double fill_change = 0;    // the fill against the face, as a mean channel change
};
SeriesLook series_look(const Capture& c, const ChartPanelPlace& place, int first_column) {
  const auto face = [&](int y) { return rgb(c.at(report_chart->x + 4, y)); };
  const auto on_grid = [](int) { return false; };
  std::map<uint32_t, int> strongest;
  for (int x = first_column; x < place.right - 3; ++x) {
    int best_y = -1;
    double best = 0;
    for (int y = place.top + 1; y < place.bottom - 1; ++y) {
      if (on_grid(y)) continue;
      const double ratio = contrast_ratio(rgb(c.at(x, y)), face(y));
      if (ratio > best) best = ratio, best_y = y;
    }
    if (best_y >= 0) ++strongest[c.at(x, best_y)];
  }
  uint32_t line = 0;
  int most = 0;
  for (const auto& [colour, n] : strongest)
    if (n > most) most = n, line = colour;
  SeriesLook look;
  look.line_contrast = 100;
  for (int y = place.top + 1; y < place.bottom - 1; ++y)
    for (int x = first_column; x < place.right - 3; ++x)
      if (!on_grid(y) && c.at(x, y) == line)
        look.line_contrast = std::min(look.line_contrast, contrast_ratio(rgb(line), face(y)));
  std::map<uint32_t, int> low;
  const int y = place.bottom - 3;
  for (int x = first_column; x < place.right - 3; ++x) ++low[c.at(x, y)];
  uint32_t fill = 0;
  most = 0;
  for (const auto& [colour, n] : low)
    if (n > most) most = n, fill = colour;
  look.fill_change = channel_change(rgb(fill), face(y));
  return look;
}

TYPED_TEST(ContrastInLook, ChartLinesStandOutAndFillsShowAgainstTheirPanel) {
  const std::string look = TypeParam::name();
  show_example_data("mock data");
  const Capture c = TestFixture::now();
  const std::vector<ChartPanelPlace> places =
      report_chart->layout(style_registry.find_style(report_chart->style_name));
  ASSERT_EQ(places.size(), 2u) << look;
  // The example's CPU line starts at its second sample, 0.5 s in; the RSS line at once.
  const int cpu_from = static_cast<int>(places[0].x(0.5)) + 6;
  const int rss_from = static_cast<int>(places[1].x(0.0)) + 6;
  const SeriesLook cpu = series_look(c, places[0], cpu_from);
  const SeriesLook rss = series_look(c, places[1], rss_from);
  std::printf("%-17s cpu line %5.2f fill %5.1f   rss line %5.2f fill %5.1f\n", look.c_str(),
              cpu.line_contrast, cpu.fill_change, rss.line_contrast, rss.fill_change);
  EXPECT_GE(cpu.line_contrast, chart_line_contrast) << look;
  EXPECT_GE(rss.line_contrast, chart_line_contrast) << look;
  EXPECT_GE(cpu.fill_change, chart_fill_channel_change) << look;
  EXPECT_GE(rss.fill_change, chart_fill_channel_change) << look;
}

// A focus outline follows its box's shape at the box's radius: wherever the unfocused box shows
// its edge at a corner (a pixel apart from both the window's background, more than the shadow
// under a box is, and the face of its row), the focused one has drawn over it. An outline of a smaller radius than the box leaves
// the box's own curve showing inside its corners.
struct Corner {
  int x, y, w, h;
};
int edge_pixels_left_showing(const Capture& unfocused, const Capture& focused,
                             const std::vector<Corner>& corners, int face_column, int& edge) {
  const uint32_t background = unfocused.at(3, 3);
  int left = 0;
  for (const Corner& k : corners)
    for (int y = k.y; y < k.y + k.h; ++y)
      for (int x = k.x; x < k.x + k.w; ++x) {
        const uint32_t was = unfocused.at(x, y);
        if (channel_distance(was, background) <= 28) continue;
        if (channel_distance(was, unfocused.at(face_column, y)) <= 20) continue;
        ++edge;
        if (channel_distance(focused.at(x, y), was) < 8) ++left;
      }
  return left;
}

TYPED_TEST(ContrastInLook, FocusOutlinesCoverTheirBoxesEdgeAtTheCorners) {
  const std::string look = TypeParam::name();
  for (Entry* e : {pid_entry, command_entry, interval_entry, samples_entry}) e->set_text("");
  struct Case {
    const char* what;
    WidgetCore* widget;
    int corner;       // how far in from each side the corners are looked at: short of the text
    int face_column;  // where a row shows only the face
    bool right_side;  // the view's right side holds its scroll indicator
  } cases[] = {
      {"the Command field", command_entry, 12, command_entry->right - 160, true},
      {"the PID field", pid_entry, 8, pid_entry->right - 20, true},
      {"the report view", report_view, report_view->padding_px() - 1, report_view->right - 40,
       false},
  };
  for (const Case& c : cases) {
    const WidgetCore& w = *c.widget;
    std::vector<Corner> corners = {{w.x, w.y, c.corner, c.corner},
                                   {w.x, w.bottom - c.corner, c.corner, c.corner}};
    if (c.right_side) {
      corners.push_back({w.right - c.corner, w.y, c.corner, c.corner});
      corners.push_back({w.right - c.corner, w.bottom - c.corner, c.corner, c.corner});
    }
    focus_widget(nullptr);
    const Capture unfocused = TestFixture::now();
    focus_widget(c.widget);
    const Capture focused = TestFixture::now();
    int edge = 0;
    const int left = edge_pixels_left_showing(unfocused, focused, corners, c.face_column, edge);
    EXPECT_GT(edge, 10) << look << ", " << c.what;
    EXPECT_EQ(left, 0) << look << ", " << c.what << ": of " << edge << " edge pixels";
  }
  focus_widget(nullptr);
}
}  // namespace
