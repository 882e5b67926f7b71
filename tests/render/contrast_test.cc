// The contrast figure against known values, and the selection colour that entries draw, for
// every built-in theme and without one: it must stand out from the field's face and leave the
// text on it readable, whatever the palette's own selection colour is.
#include <gtest/gtest.h>

#include "render/contrast.h"

#include <string>

#include "frame/themes.h"
#include "render/box_look.h"

namespace {

Rgb rgb(const PaletteColour& c) { return {c.red, c.green, c.blue}; }

TEST(ContrastRatio, KnownValues) {
  struct Case {
    Rgb a, b;
    double ratio;
  };
  // clang-format off
  const Case cases[] = {
      {{0, 0, 0}, {255, 255, 255}, 21.0},
      {{255, 255, 255}, {0, 0, 0}, 21.0},  // either order
      {{119, 119, 119}, {255, 255, 255}, 4.48},
      {{59, 66, 82}, {59, 66, 82}, 1.0},
      {{255, 0, 0}, {255, 255, 255}, 4.0},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_NEAR(contrast_ratio(c.a, c.b), c.ratio, 0.01);
  EXPECT_NEAR(relative_luminance({255, 255, 255}), 1.0, 1e-9);
  EXPECT_EQ(relative_luminance({0, 0, 0}), 0.0);
}

TEST(MixRgb, EndsAndMiddleRoundHalvesAway) {
  EXPECT_EQ(mix_rgb({0, 10, 255}, {255, 20, 0}, 0.0), (Rgb{0, 10, 255}));
  EXPECT_EQ(mix_rgb({0, 10, 255}, {255, 20, 0}, 1.0), (Rgb{255, 20, 0}));
  EXPECT_EQ(mix_rgb({0, 10, 255}, {255, 20, 0}, 0.5), (Rgb{128, 15, 128}));
}

// What an entry draws its selection with: the theme's surface as the face, its foreground made
// readable on the face's gradient as the text, its accent as the tint; the program's own colours
// without a theme.
struct Field {
  std::string name;
  Rgb face, text, tint, selection;
};

std::vector<Field> every_field_look() {
  std::vector<Field> looks;
  for (const Theme& t : theme_table) {
    const Palette& p = t.palette;
    const BoxGradient face = box_gradient(rgb(p.surface));
    looks.push_back({t.theme_id, rgb(p.surface),
                     readable_text_rgb(rgb(p.foreground), {face.top, face.bottom}), rgb(p.accent),
                     rgb(p.selection)});
  }
  looks.push_back({"no theme", {255, 255, 255}, {20, 20, 20}, {60, 120, 200}, {180, 205, 245}});
  return looks;
}

TEST(VisibleSelection, StandsOutFromTheFaceAndKeepsTheTextReadableInEveryLook) {
  const std::vector<Field> looks = every_field_look();
  ASSERT_EQ(looks.size(), 13u);
  for (const Field& f : looks) {
    const Rgb shown = visible_selection_rgb(f.selection, f.face, f.text, f.tint);
    EXPECT_GE(contrast_ratio(shown, f.face), selection_face_contrast) << f.name;
    EXPECT_GE(contrast_ratio(shown, f.text), selection_text_contrast) << f.name;
    EXPECT_GE(channel_change(shown, f.face), selection_channel_change) << f.name;
    // A palette colour that is good enough is drawn as it is.
    const bool palette_is_visible =
        contrast_ratio(f.selection, f.face) >= selection_face_contrast &&
        contrast_ratio(f.selection, f.text) >= selection_text_contrast &&
        channel_change(f.selection, f.face) >= selection_channel_change;
    if (palette_is_visible) {
      EXPECT_EQ(shown, f.selection) << f.name;
    }
  }
}

// Dracula's, gruvbox's and both catppuccins' own selections differ from the face by a ratio that
// would do, but change its pixels by 17 to 24 of 255 only: a faint tint.
TEST(VisibleSelection, PalettesWhoseSelectionIsTheFaceOrAFaintTintGetADerivedOne) {
  struct Case {
    const char* theme;
    bool derived;
  };
  // clang-format off
  const Case cases[] = {
      {"nord", true},        {"solarized-dark", true}, {"solarized-light", true},
      {"tokyo-night", true}, {"github-light", true},   {"monokai", true},
      {"dracula", true},     {"gruvbox-dark", true},   {"catppuccin-mocha", true},
      {"catppuccin-latte", true},
      {"github-dark", false}, {"one-dark", false},
  };
  // clang-format on
  for (const Case& c : cases) {
    const Theme* t = find_theme(c.theme);
    ASSERT_NE(t, nullptr) << c.theme;
    const Palette& p = t->palette;
    const Rgb shown =
        visible_selection_rgb(rgb(p.selection), rgb(p.surface), rgb(p.foreground), rgb(p.accent));
    EXPECT_EQ(shown != rgb(p.selection), c.derived) << c.theme;
  }
}

TEST(VisibleSelection, FaceAndTextTooCloseGiveTheBestCompromise) {
  // No colour keeps 1.4 from the face and 3 from the text when the two are 2 apart: the
  // derived one lies between them, away from both.
  const Rgb face{120, 120, 120}, text{180, 180, 180};
  ASSERT_LT(contrast_ratio(face, text), derived_selection_face_contrast * selection_text_contrast);
  const Rgb shown = visible_selection_rgb(face, face, text, face);
  EXPECT_GT(contrast_ratio(shown, face), 1.1);
  EXPECT_GT(contrast_ratio(shown, text), 1.1);
}

}  // namespace
