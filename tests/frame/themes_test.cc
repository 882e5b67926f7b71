/*
 * Compares the built-in themes with a second copy of their data typed here. Rows are matched by
 * index, so the order of the themes is checked along with their contents. Palettes are flattened
 * to 18 packed numbers by slots() and rgb(), which lets one loop compare them and name the slot
 * that differs. The listing test builds its expected lines from the reference rows as well, not
 * from theme_table, so a wrong description fails there too.
 */
#include "frame/themes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One reference row in plain strings and numbers, free of the Theme and Palette types under test.
// Row i must describe theme_table[i]; a theme inserted in the middle of one table needs its row at
// the same place in the other.
struct ExpectedTheme {
  const char* id;
  const char* display_name;
  const char* description;
  bool dark;
  // The order is that of slots(): index 0 is the background, 3 the accent, 17 the pink. A row with
  // fewer than 18 values still compiles and is filled up with 0, which then reads as black.
  std::array<uint32_t, 18> colours;  // 0xRRGGBB in slot order
};

// The reference colours, typed independently of themes.cc.
// clang-format off
const ExpectedTheme expected_themes[] = {
    {"github-dark", "GitHub Dark", "GitHub Primer dark; most-installed VS Code color theme family.", true,
     {0x0D1117, 0xE6EDF3, 0x161B22, 0x2F81F7, 0x1F6FEB, 0x30363D, 0x8B949E,
      0x3FB950, 0xD29922, 0xF85149, 0x2F81F7, 0x3FB950, 0xD29922, 0xF85149, 0xBC8CFF, 0x39C5CF, 0xDB6D28, 0xF778BA}},
    {"one-dark", "One Dark", "Atom One Dark blue-grey dark theme.", true,
     {0x282C34, 0xABB2BF, 0x21252B, 0x61AFEF, 0x3E4451, 0x4B5263, 0x828997,
      0x98C379, 0xE5C07B, 0xE06C75, 0x61AFEF, 0x98C379, 0xE5C07B, 0xE06C75, 0xC678DD, 0x56B6C2, 0xD19A66, 0xABB2BF}},
    {"dracula", "Dracula", "Dark purple-grey with candy-bright pink, purple, green and cyan.", true,
     {0x282A36, 0xF8F8F2, 0x343746, 0xBD93F9, 0x44475A, 0x44475A, 0x6272A4,
      0x50FA7B, 0xF1FA8C, 0xFF5555, 0xBD93F9, 0x50FA7B, 0xF1FA8C, 0xFF5555, 0xFF79C6, 0x8BE9FD, 0xFFB86C, 0xF8F8F2}},
    {"monokai", "Monokai", "Sublime-era olive-black with hot pink, lime and orange.", true,
     {0x272822, 0xF8F8F2, 0x3E3D31, 0x66D9EF, 0x49483E, 0x75715E, 0xA59F85,
      0xA6E22E, 0xE6DB74, 0xF92672, 0x66D9EF, 0xA6E22E, 0xE6DB74, 0xF92672, 0xAE81FF, 0xA1EFE4, 0xFD971F, 0xF8F8F2}},
    {"tokyo-night", "Tokyo Night", "Deep blue-black city-night palette with neon blue and violet.", true,
     {0x1A1B26, 0xC0CAF5, 0x24283B, 0x7AA2F7, 0x292E42, 0x3B4261, 0x9AA5CE,
      0x9ECE6A, 0xE0AF68, 0xF7768E, 0x7AA2F7, 0x9ECE6A, 0xE0AF68, 0xF7768E, 0xBB9AF7, 0x7DCFFF, 0xFF9E64, 0x73DACA}},
    {"catppuccin-mocha", "Catppuccin Mocha", "Soothing pastel dark flavour of Catppuccin.", true,
     {0x1E1E2E, 0xCDD6F4, 0x313244, 0xCBA6F7, 0x45475A, 0x585B70, 0xA6ADC8,
      0xA6E3A1, 0xF9E2AF, 0xF38BA8, 0x89B4FA, 0xA6E3A1, 0xF9E2AF, 0xF38BA8, 0xCBA6F7, 0x94E2D5, 0xFAB387, 0xF5C2E7}},
    {"nord", "Nord", "Arctic north-bluish polar-night and frost palette.", true,
     {0x2E3440, 0xECEFF4, 0x3B4252, 0x88C0D0, 0x434C5E, 0x4C566A, 0xD8DEE9,
      0xA3BE8C, 0xEBCB8B, 0xBF616A, 0x88C0D0, 0xA3BE8C, 0xEBCB8B, 0xBF616A, 0xB48EAD, 0x8FBCBB, 0xD08770, 0x81A1C1}},
    {"solarized-dark", "Solarized Dark", "CIELAB-designed low-contrast teal-on-navy classic.", true,
     {0x002B36, 0x93A1A1, 0x073642, 0x268BD2, 0x073642, 0x586E75, 0x839496,
      0x859900, 0xB58900, 0xDC322F, 0x268BD2, 0x859900, 0xB58900, 0xDC322F, 0x6C71C4, 0x2AA198, 0xCB4B16, 0xD33682}},
    {"gruvbox-dark", "Gruvbox Dark", "Warm retro-groove browns, cream, mustard and orange.", true,
     {0x282828, 0xEBDBB2, 0x3C3836, 0x83A598, 0x504945, 0x665C54, 0xBDAE93,
      0xB8BB26, 0xFABD2F, 0xFB4934, 0x83A598, 0xB8BB26, 0xFABD2F, 0xFB4934, 0xD3869B, 0x8EC07C, 0xFE8019, 0xEBDBB2}},
    {"github-light", "GitHub Light", "GitHub Primer light; familiar white and blue-grey.", false,
     {0xFFFFFF, 0x1F2328, 0xF6F8FA, 0x0969DA, 0xDDF4FF, 0xD0D7DE, 0x59636E,
      0x1A7F37, 0x9A6700, 0xCF222E, 0x0969DA, 0x1A7F37, 0x9A6700, 0xCF222E, 0x8250DF, 0x1B7C83, 0xBC4C00, 0xBF3989}},
    {"catppuccin-latte", "Catppuccin Latte", "Pastel light flavour of Catppuccin.", false,
     {0xEFF1F5, 0x4C4F69, 0xE6E9EF, 0x8839EF, 0xCCD0DA, 0xBCC0CC, 0x5C5F77,
      0x2F8A20, 0xDF8E1D, 0xD20F39, 0x1E66F5, 0x2F8A20, 0xDF8E1D, 0xD20F39, 0x8839EF, 0x179299, 0xFE640B, 0xEA76CB}},
    {"solarized-light", "Solarized Light", "Ink-on-cream Solarized counterpart sharing the accent set.", false,
     {0xFDF6E3, 0x586E75, 0xEEE8D5, 0x268BD2, 0xEEE8D5, 0x93A1A1, 0x657B83,
      0x6B7F00, 0xB58900, 0xDC322F, 0x268BD2, 0x6B7F00, 0xB58900, 0xDC322F, 0x6C71C4, 0x2AA198, 0xCB4B16, 0xD33682}},
};
// clang-format on

uint32_t rgb(const PaletteColour& c) {
  // Red lands in bits 16 to 23, green in 8 to 15, blue in 0 to 7: the bytes 0x0D, 0x11, 0x17 give
  // 0x0D1117, the way the reference rows are written.
  return uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
}

// The slots by name, so a swapped field shows up as a wrong colour.
std::array<uint32_t, 18> slots(const Palette& p) {
  // This order ties the palette to the reference rows and to the slot numbers in failure messages.
  // Changing it means reordering the colours in all the rows.
  return {rgb(p.background), rgb(p.foreground), rgb(p.surface), rgb(p.accent),  rgb(p.selection),
          rgb(p.border),     rgb(p.muted),      rgb(p.success), rgb(p.warning), rgb(p.danger),
          rgb(p.blue),       rgb(p.green),      rgb(p.yellow),  rgb(p.red),     rgb(p.purple),
          rgb(p.cyan),       rgb(p.orange),     rgb(p.pink)};
}

// A final newline ends the last line and starts no empty one, so "a\nb\n" gives two lines, and
// empty text gives none.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(ThemeTable, MatchesTheReferenceTable) {
  // Fatal on purpose: the loop below indexes expected_themes up to theme_count and would run past
  // its end if the table had grown alone.
  ASSERT_EQ(std::size(expected_themes), size_t(theme_count));
  for (int i = 0; i < theme_count; ++i) {
    const Theme& theme = theme_table[i];
    const ExpectedTheme& want = expected_themes[i];
    SCOPED_TRACE(want.id);
    EXPECT_STREQ(theme.theme_id, want.id);
    EXPECT_STREQ(theme.display_name, want.display_name);
    EXPECT_STREQ(theme.description, want.description);
    EXPECT_EQ(theme.dark, want.dark);
    std::array<uint32_t, 18> got = slots(theme.palette);
    for (int slot = 0; slot < 18; ++slot)
      EXPECT_EQ(got[slot], want.colours[slot]) << "slot " << slot;
  }
}

TEST(ThemeTable, NineDarkThenThreeLight) {
  // Indices 0 to 8 are dark, 9 to 11 light; a dark theme appended at the end fails here.
  for (int i = 0; i < theme_count; ++i)
    EXPECT_EQ(theme_table[i].dark, i < 9) << theme_table[i].theme_id;
}

// 18 slots of 3 bytes make 54, which leaves no room for padding or a nineteenth slot. A slot added
// to Palette fails here first, and slots() and ExpectedTheme must then grow with it.
TEST(ThemeTable, PaletteIsThreeBytesPerSlot) { EXPECT_EQ(sizeof(Palette), 18u * 3u); }

TEST(FindTheme, ExactIdOnly) {
  // The misses differ from a real id in one way at a time: letter case, a blank for the hyphen, a
  // trailing blank, a mere prefix, and no text at all.
  struct Case {
    const char* name;
    const Theme* expected;
  } cases[] = {
      {"github-dark", &theme_table[0]},
      {"solarized-light", &theme_table[11]},
      {"dracula", &theme_table[2]},
      {"GitHub-Dark", nullptr},
      {"DRACULA", nullptr},
      {"github dark", nullptr},
      {"", nullptr},
      {"nord ", nullptr},
      {"nor", nullptr},
  };
  // Addresses are compared, not contents: a hit must point into theme_table itself, so a copy of
  // the theme would fail.
  for (const Case& c : cases) EXPECT_EQ(find_theme(c.name), c.expected) << '"' << c.name << '"';
}

TEST(FindTheme, SpotColours) {
  const Theme* dracula = find_theme("dracula");
  // Stops the test before the null pointer would be followed below.
  ASSERT_NE(dracula, nullptr);
  EXPECT_EQ(rgb(dracula->palette.background), 0x282A36u);
  EXPECT_EQ(rgb(dracula->palette.accent), 0xBD93F9u);
  const Theme* solarized = find_theme("solarized-dark");
  ASSERT_NE(solarized, nullptr);
  // Surface and selection share one colour in this theme, so both lines expect the same value.
  EXPECT_EQ(rgb(solarized->palette.surface), 0x073642u);
  EXPECT_EQ(rgb(solarized->palette.selection), 0x073642u);
}

TEST(ThemeList, HeaderAndOneLinePerTheme) {
  std::string text = theme_list_text();
  // Calling back() on an empty string is undefined, so this check has to end the test.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::vector<std::string> lines = split_lines(text);
  // One header and twelve themes. It also guards the fixed indices up to lines[12] below.
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0], "Available themes (--theme <name> or QUILLKIT_THEME=<name>):");
  // "github-dark" has 11 characters, so 9 blanks of padding and the separating one put 10 before
  // the description.
  EXPECT_EQ(lines[1],
            "  github-dark          GitHub Primer dark; most-installed VS Code color theme family. "
            "(dark)");
  EXPECT_EQ(
      lines[12],
      "  solarized-light      Ink-on-cream Solarized counterpart sharing the accent set. (light)");
  // Every theme line: two blanks, the id padded to 20, a blank, description, kind.
  for (int i = 0; i < theme_count; ++i) {
    const ExpectedTheme& want = expected_themes[i];
    std::string id = want.id;
    // The subtraction is unsigned: an id over 20 characters would wrap to a huge count and make
    // the string constructor throw. The longest ids here have 16 and get 4 blanks.
    std::string line = "  " + id + std::string(20 - id.size(), ' ') + " " + want.description +
                       (want.dark ? " (dark)" : " (light)");
    EXPECT_EQ(lines[i + 1], line);
  }
}
