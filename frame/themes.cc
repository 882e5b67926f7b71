/*
 * Holds the colour themes as one constant table and searches or prints it. Both functions walk the
 * table from the first row to the last, so its order is also the order of the printed list, and a
 * new row is found and listed without further code. A lookup hands out a pointer into the table
 * rather than a copy. The active theme pointer starts out null and neither function reads or sets
 * it, so looking a theme up does not select it.
 */
#include "frame/themes.h"

#include "frame/format_message.h"

namespace {

// Splits a 0xRRGGBB number into its three bytes, red first. Each cast keeps only the low eight
// bits of the shifted value: for 0x2F81F7 the shifts give 0x2F, 0x2F81 and 0x2F81F7, which are cut
// to 47, 129 and 247. Bits above the lowest 24 are dropped without notice.
constexpr PaletteColour c(uint32_t rgb) {
  return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
}

}  // namespace

// Each palette, in slot order:
//   background foreground surface accent selection border muted
//   success warning danger
//   blue green yellow red purple cyan orange pink
// clang-format off
const Theme theme_table[theme_count] = {
    {"github-dark", "GitHub Dark", "GitHub Primer dark; most-installed VS Code color theme family.", true,
     {c(0x0D1117), c(0xE6EDF3), c(0x161B22), c(0x2F81F7), c(0x1F6FEB), c(0x30363D), c(0x8B949E),
      c(0x3FB950), c(0xD29922), c(0xF85149),
      c(0x2F81F7), c(0x3FB950), c(0xD29922), c(0xF85149), c(0xBC8CFF), c(0x39C5CF), c(0xDB6D28), c(0xF778BA)}},
    {"one-dark", "One Dark", "Atom One Dark blue-grey dark theme.", true,
     {c(0x282C34), c(0xABB2BF), c(0x21252B), c(0x61AFEF), c(0x3E4451), c(0x4B5263), c(0x828997),
      c(0x98C379), c(0xE5C07B), c(0xE06C75),
      c(0x61AFEF), c(0x98C379), c(0xE5C07B), c(0xE06C75), c(0xC678DD), c(0x56B6C2), c(0xD19A66), c(0xABB2BF)}},
    {"dracula", "Dracula", "Dark purple-grey with candy-bright pink, purple, green and cyan.", true,
     {c(0x282A36), c(0xF8F8F2), c(0x343746), c(0xBD93F9), c(0x44475A), c(0x44475A), c(0x6272A4),
      c(0x50FA7B), c(0xF1FA8C), c(0xFF5555),
      c(0xBD93F9), c(0x50FA7B), c(0xF1FA8C), c(0xFF5555), c(0xFF79C6), c(0x8BE9FD), c(0xFFB86C), c(0xF8F8F2)}},
    {"monokai", "Monokai", "Sublime-era olive-black with hot pink, lime and orange.", true,
     {c(0x272822), c(0xF8F8F2), c(0x3E3D31), c(0x66D9EF), c(0x49483E), c(0x75715E), c(0xA59F85),
      c(0xA6E22E), c(0xE6DB74), c(0xF92672),
      c(0x66D9EF), c(0xA6E22E), c(0xE6DB74), c(0xF92672), c(0xAE81FF), c(0xA1EFE4), c(0xFD971F), c(0xF8F8F2)}},
    {"tokyo-night", "Tokyo Night", "Deep blue-black city-night palette with neon blue and violet.", true,
     {c(0x1A1B26), c(0xC0CAF5), c(0x24283B), c(0x7AA2F7), c(0x292E42), c(0x3B4261), c(0x9AA5CE),
      c(0x9ECE6A), c(0xE0AF68), c(0xF7768E),
      c(0x7AA2F7), c(0x9ECE6A), c(0xE0AF68), c(0xF7768E), c(0xBB9AF7), c(0x7DCFFF), c(0xFF9E64), c(0x73DACA)}},
    {"catppuccin-mocha", "Catppuccin Mocha", "Soothing pastel dark flavour of Catppuccin.", true,
     {c(0x1E1E2E), c(0xCDD6F4), c(0x313244), c(0xCBA6F7), c(0x45475A), c(0x585B70), c(0xA6ADC8),
      c(0xA6E3A1), c(0xF9E2AF), c(0xF38BA8),
      c(0x89B4FA), c(0xA6E3A1), c(0xF9E2AF), c(0xF38BA8), c(0xCBA6F7), c(0x94E2D5), c(0xFAB387), c(0xF5C2E7)}},
    {"nord", "Nord", "Arctic north-bluish polar-night and frost palette.", true,
     {c(0x2E3440), c(0xECEFF4), c(0x3B4252), c(0x88C0D0), c(0x434C5E), c(0x4C566A), c(0xD8DEE9),
      c(0xA3BE8C), c(0xEBCB8B), c(0xBF616A),
      c(0x88C0D0), c(0xA3BE8C), c(0xEBCB8B), c(0xBF616A), c(0xB48EAD), c(0x8FBCBB), c(0xD08770), c(0x81A1C1)}},
    {"solarized-dark", "Solarized Dark", "CIELAB-designed low-contrast teal-on-navy classic.", true,
     {c(0x002B36), c(0x93A1A1), c(0x073642), c(0x268BD2), c(0x073642), c(0x586E75), c(0x839496),
      c(0x859900), c(0xB58900), c(0xDC322F),
      c(0x268BD2), c(0x859900), c(0xB58900), c(0xDC322F), c(0x6C71C4), c(0x2AA198), c(0xCB4B16), c(0xD33682)}},
    {"gruvbox-dark", "Gruvbox Dark", "Warm retro-groove browns, cream, mustard and orange.", true,
     {c(0x282828), c(0xEBDBB2), c(0x3C3836), c(0x83A598), c(0x504945), c(0x665C54), c(0xBDAE93),
      c(0xB8BB26), c(0xFABD2F), c(0xFB4934),
      c(0x83A598), c(0xB8BB26), c(0xFABD2F), c(0xFB4934), c(0xD3869B), c(0x8EC07C), c(0xFE8019), c(0xEBDBB2)}},
    {"github-light", "GitHub Light", "GitHub Primer light; familiar white and blue-grey.", false,
     {c(0xFFFFFF), c(0x1F2328), c(0xF6F8FA), c(0x0969DA), c(0xDDF4FF), c(0xD0D7DE), c(0x59636E),
      c(0x1A7F37), c(0x9A6700), c(0xCF222E),
      c(0x0969DA), c(0x1A7F37), c(0x9A6700), c(0xCF222E), c(0x8250DF), c(0x1B7C83), c(0xBC4C00), c(0xBF3989)}},
    {"catppuccin-latte", "Catppuccin Latte", "Pastel light flavour of Catppuccin.", false,
     {c(0xEFF1F5), c(0x4C4F69), c(0xE6E9EF), c(0x8839EF), c(0xCCD0DA), c(0xBCC0CC), c(0x5C5F77),
      c(0x2F8A20), c(0xDF8E1D), c(0xD20F39),
      c(0x1E66F5), c(0x2F8A20), c(0xDF8E1D), c(0xD20F39), c(0x8839EF), c(0x179299), c(0xFE640B), c(0xEA76CB)}},
    {"solarized-light", "Solarized Light", "Ink-on-cream Solarized counterpart sharing the accent set.", false,
     {c(0xFDF6E3), c(0x586E75), c(0xEEE8D5), c(0x268BD2), c(0xEEE8D5), c(0x93A1A1), c(0x657B83),
      c(0x6B7F00), c(0xB58900), c(0xDC322F),
      c(0x268BD2), c(0x6B7F00), c(0xB58900), c(0xDC322F), c(0x6C71C4), c(0x2AA198), c(0xCB4B16), c(0xD33682)}},
};
// clang-format on

const Theme* active_theme = nullptr;

// Compares the whole name with each row's id, case included, and not with the display name: "nord"
// finds its row, while "Nord" and "GitHub Dark" give null, as does an empty name. The result
// points into the static table, so it stays valid for the whole run and must not be freed.
const Theme* find_theme(std::string_view name) {
  // The row has to be bound by reference, because its address is returned; a copy would be gone by
  // then.
  for (const Theme& theme : theme_table)
    if (name == theme.theme_id) return &theme;
  return nullptr;
}

// Builds the whole text in memory and leaves printing to the caller. The heading and each row end
// in a newline, so the caller need not add one.
std::string theme_list_text() {
  std::string out = "Available themes (--theme <name> or QUILLKIT_THEME=<name>):\n";
  // The id is padded on the right to 20 columns, so "nord" gets 16 spaces and the descriptions
  // line up. A longer id would not be cut but would push its description out of line.
  for (const Theme& theme : theme_table)
    out += format_message("  %-20s %s (%s)\n", theme.theme_id, theme.description,
                          theme.dark ? "dark" : "light");
  return out;
}
