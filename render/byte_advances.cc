/*
 * Measures each byte value once through Xlib and answers later width questions by adding table
 * entries.
 */
#include "render/byte_advances.h"

#include <algorithm>

ByteAdvances::ByteAdvances(const XFontStruct* font) {
  if (font == nullptr) {
    width.fill(8);
    return;
  }
  // XTextWidth only reads the metrics, whatever its prototype says.
  XFontStruct* metrics = const_cast<XFontStruct*>(font);
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    width[static_cast<size_t>(byte)] = XTextWidth(metrics, &c, 1);
  }
}

int ByteAdvances::prefix(std::string_view text, int n) const {
  // A negative n must be caught before the cast, which would turn it into a huge count.
  const size_t count = n <= 0 ? 0 : std::min(static_cast<size_t>(n), text.size());
  int sum = 0;
  for (size_t i = 0; i < count; ++i) sum += of(text[i]);
  return sum;
}

std::vector<int> glyph_edges(const ByteAdvances& advances, std::string_view text) {
  // Starts as zeros, so edges[0] is 0 and an empty text gives that one edge.
  std::vector<int> edges(text.size() + 1);
  for (size_t i = 0; i < text.size(); ++i) edges[i + 1] = edges[i] + advances.of(text[i]);
  return edges;
}
