// The built program's window as a window manager and a dock see it: its WM_CLASS, and the icon it
// draws itself in _NET_WM_ICON, which must be the icon the desktop entry names (the SVG in data/,
// rendered by a real SVG renderer).
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/frame/png_decode.h"
#include "tests/support/external_tools.h"
#include "tests/support/program_window_test.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_environment.h"

namespace {

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

struct WindowIdentity : ProgramWindowTest {
  void TearDown() override {
    if (window != 0 && program.running()) {
      send_delete_window(probe, window);
      program.wait_exit(30);
    }
    ProgramWindowTest::TearDown();
  }

  // The _NET_WM_ICON property: width, height and the pixels of each size in turn.
  std::vector<unsigned long> icon_property() {
    const Atom icon = XInternAtom(probe, "_NET_WM_ICON", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> words;
    if (XGetWindowProperty(probe, window, icon, 0, 1 << 20, False, XA_CARDINAL, &type, &format,
                           &count, &left, &data) == Success &&
        type == XA_CARDINAL && format == 32) {
      // Xlib hands format 32 over as longs, each with the 32 bits sign-extended.
      const auto* longs = reinterpret_cast<const unsigned long*>(data);
      for (unsigned long i = 0; i < count; ++i) words.push_back(longs[i] & 0xFFFFFFFFul);
    }
    if (data) XFree(data);
    return words;
  }
};

TEST_F(WindowIdentity, ClassIsSparkrecAndTheIconComesInFourSizes) {
  start_window({"--theme", "nord"});
  XClassHint hint{};
  ASSERT_TRUE(XGetClassHint(probe, window, &hint));
  EXPECT_STREQ(hint.res_name, "sparkrec");
  EXPECT_STREQ(hint.res_class, "Sparkrec");
  XFree(hint.res_name);
  XFree(hint.res_class);

  const std::vector<unsigned long> words = icon_property();
  size_t at = 0;
  std::vector<unsigned long> sizes;
  while (at + 2 <= words.size()) {
    const unsigned long w = words[at], h = words[at + 1];
    ASSERT_EQ(w, h);
    ASSERT_LE(at + 2 + w * h, words.size());
    sizes.push_back(w);
    // The corners are outside the rounded square, the middle inside it.
    const unsigned long* pixels = &words[at + 2];
    EXPECT_EQ(pixels[0] >> 24, 0u) << w;
    EXPECT_EQ(pixels[w * h / 2 + w / 2] >> 24, 0xFFu) << w;
    at += 2 + w * h;
  }
  EXPECT_EQ(at, words.size());
  EXPECT_EQ(sizes, (std::vector<unsigned long>{16, 32, 48, 64}));
}

// The program's 48-pixel icon and the installed SVG rendered at 48 pixels, both over white:
// the same picture, but for the two anti-aliasings' small differences along the edges.
TEST_F(WindowIdentity, TheDrawnIconIsTheInstalledSvg) {
  const std::string rsvg = find_tool("rsvg-convert");
  if (rsvg.empty()) GTEST_SKIP() << "rsvg-convert is not installed (Debian: librsvg2-bin)";
  const TempDir dir;
  const ProgramRun render = run_program(rsvg, {"-w", "48", "-h", "48", "-b", "#ffffff",
                                               SPARKREC_ICON_SVG, "-o", dir.file("icon.png")});
  ASSERT_EQ(render.exit_code, 0) << render.err;
  const DecodedPng svg = decode_png_file(dir.file("icon.png"));
  ASSERT_TRUE(svg.ok) << svg.error;
  ASSERT_EQ(svg.width, 48);

  start_window({});
  const std::vector<unsigned long> words = icon_property();
  size_t at = 0;
  while (at + 2 <= words.size() && words[at] != 48) at += 2 + words[at] * words[at + 1];
  ASSERT_LT(at + 2 + 48 * 48, words.size() + 1) << "no 48-pixel icon";
  const unsigned long* pixels = &words[at + 2];

  double total = 0;
  int far_off = 0;
  for (int i = 0; i < 48 * 48; ++i) {
    const uint32_t argb = static_cast<uint32_t>(pixels[i]);
    const double alpha = (argb >> 24) / 255.0;
    for (int channel = 0; channel < 3; ++channel) {
      const int shift = 16 - 8 * channel;
      const double drawn = ((argb >> shift) & 0xFF) * alpha + 255 * (1 - alpha);
      const double difference = std::abs(drawn - svg.rgb[static_cast<size_t>(i) * 3 + channel]);
      total += difference;
      far_off += difference > 64;
    }
  }
  EXPECT_LT(total / (48 * 48 * 3), 4.0) << "mean channel difference";
  EXPECT_LT(far_off, 48) << "channels more than a quarter apart";
}

}  // namespace
