// The soft boxes of the main window under a dark theme: rasterising each one (what a cache miss
// costs), and painting each one from the warm cache onto a real window of a private Xvfb (what
// every redraw pays: one XGetGeometry, one XGetImage, the blend and one XPutImage). Painting
// iterations end with XSync, so the figures include the server's work.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/common_options.h"
#include "frame/look_settings.h"
#include "frame/themes.h"
#include "render/box_cache.h"
#include "render/box_look.h"
#include "render/box_raster.h"
#include "render/paint_soft_box.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_probe.h"
#include "tests/support/xvfb_server.h"

namespace {

// The window's soft boxes, at their places. Faces carry half the theme's shadow, button bodies
// all of it.
struct WindowBox {
  const char* name;
  int x0, y0, x1, y1;
  bool raised;
};
constexpr WindowBox window_boxes[] = {
    {"pid_entry", 145, 12, 345, 44, false},       {"command_entry", 145, 52, 740, 84, false},
    {"interval_entry", 145, 92, 305, 124, false}, {"samples_entry", 425, 92, 585, 124, false},
    {"record_button", 20, 140, 170, 174, true},   {"selftest_button", 180, 140, 330, 174, true},
    {"example_button", 340, 140, 530, 174, true}, {"report_view", 20, 212, 740, 508, false},
};
constexpr int box_count = sizeof window_boxes / sizeof window_boxes[0];

constexpr int font_size = 13;  // the window's fixed font
const Rgb fill{59, 66, 82}, border{236, 239, 244};

Display* display = nullptr;
Window window = 0;
GC gc = nullptr;

int radius_of(const WindowBox& box) {
  const int w = box.x1 - box.x0, h = box.y1 - box.y0;
  return box.raised ? raised_radius(w, h, font_size) : face_radius(w, h, font_size);
}

double shadow_factor_of(const WindowBox& box) { return box.raised ? 1.0 : 0.5; }

BoxSpec spec_of(const WindowBox& box) {
  const BoxGradient gradient = box_gradient(fill);
  return box_spec_for(box.x1 - box.x0, box.y1 - box.y0, radius_of(box), gradient.top,
                      gradient.bottom, border, shadow_factor_of(box), std::nullopt);
}

std::string label_of(const WindowBox& box) {
  return std::string(box.name) + " " + std::to_string(box.x1 - box.x0) + "x" +
         std::to_string(box.y1 - box.y0) + " r" + std::to_string(radius_of(box));
}

bool paint(const WindowBox& box) {
  const BoxGradient gradient = box_gradient(fill);
  return paint_soft_box(display, window, gc, box.x0, box.y0, box.x1, box.y1, radius_of(box),
                        gradient.top, gradient.bottom, border, shadow_factor_of(box), {});
}

void BM_RasterBoxArgb(benchmark::State& state) {
  const WindowBox& box = window_boxes[state.range(0)];
  const BoxSpec spec = spec_of(box);
  for (auto _ : state) {
    BoxRaster raster = raster_box_argb(spec);
    benchmark::DoNotOptimize(raster.pixels.data());
  }
  state.SetLabel(label_of(box));
}
BENCHMARK(BM_RasterBoxArgb)->DenseRange(0, box_count - 1)->Unit(benchmark::kMicrosecond);

void BM_PaintSoftBox(benchmark::State& state) {
  const WindowBox& box = window_boxes[state.range(0)];
  if (!paint(box)) state.SkipWithError("the soft box was not painted");  // also warms the cache
  XSync(display, False);
  for (auto _ : state) {
    benchmark::DoNotOptimize(paint(box));
    XSync(display, False);
  }
  state.SetLabel(label_of(box));
}
BENCHMARK(BM_PaintSoftBox)->DenseRange(0, box_count - 1)->Unit(benchmark::kMicrosecond);

// The eight boxes of one themed redraw, from the warm cache.
void BM_PaintAllWindowBoxes(benchmark::State& state) {
  for (const WindowBox& box : window_boxes) paint(box);
  XSync(display, False);
  for (auto _ : state) {
    for (const WindowBox& box : window_boxes) benchmark::DoNotOptimize(paint(box));
    XSync(display, False);
  }
}
BENCHMARK(BM_PaintAllWindowBoxes)->Unit(benchmark::kMicrosecond);

// What every painting figure contains anyway: the closing XSync and one XGetGeometry.
void BM_RoundTrip(benchmark::State& state) {
  const bool with_geometry = state.range(0) != 0;
  for (auto _ : state) {
    if (with_geometry) {
      Window root;
      int x, y;
      unsigned w, h, border_width, depth;
      benchmark::DoNotOptimize(
          XGetGeometry(display, window, &root, &x, &y, &w, &h, &border_width, &depth));
    }
    XSync(display, False);
  }
}
BENCHMARK(BM_RoundTrip)->ArgName("geometry")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  XvfbServer server;
  std::string error;
  if (!server.start(error)) {
    std::fprintf(stderr, "box_raster_bench: %s\n", error.c_str());
    return 1;
  }
  display = XOpenDisplay(server.display_name.c_str());
  if (display == nullptr) {
    std::fputs("box_raster_bench: cannot open the Xvfb display\n", stderr);
    return 1;
  }
  unsetenv("QUILLKIT_ROUNDED");
  apply_rounded_style(find_theme("nord"));

  const int screen = DefaultScreen(display);
  const PaletteColour& bg = find_theme("nord")->palette.background;
  const unsigned long background = static_cast<unsigned long>(bg.red) << 16 |
                                   static_cast<unsigned long>(bg.green) << 8 | bg.blue;
  window = XCreateSimpleWindow(display, RootWindow(display, screen), 20, 20, 760, 560, 1,
                               BlackPixel(display, screen), background);
  XMapWindow(display, window);
  if (!wait_until([] { return window_viewable(display, window); })) {
    std::fputs("box_raster_bench: the window never became viewable\n", stderr);
    return 1;
  }
  gc = XCreateGC(display, window, 0, nullptr);
  XClearWindow(display, window);
  XSync(display, False);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  XFreeGC(display, gc);
  XCloseDisplay(display);
  return 0;
}
