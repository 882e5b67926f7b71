// Per-byte widths of a core font, for text that is measured often and at every length: a core
// font has no kerning, so the width of a text is the sum of its bytes' advances, which is how
// XTextWidth computes it too. Measuring once per byte keeps a long text linear where a prefix
// measured for every position would be quadratic, and leaves text_width's cache alone.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <string_view>
#include <vector>

struct ByteAdvances {
  std::array<int, 256> width{};  // by byte value

  // Read from the font's metrics; without a font every byte is 8 pixels wide.
  explicit ByteAdvances(const XFontStruct* font);

  int of(char byte) const { return width[static_cast<unsigned char>(byte)]; }
  // The width of the first n bytes of `text` (all of it when n is larger; 0 when n <= 0).
  int prefix(std::string_view text, int n) const;
};

// edges[i] is the width of the first i bytes of `text`, for i = 0 .. its length.
std::vector<int> glyph_edges(const ByteAdvances& advances, std::string_view text);
