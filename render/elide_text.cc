/*
 * Cuts a text to a pixel width in two ways. elide_text drops one byte at a time, measures again
 * and appends the dots itself; fit_line measures once and only reports that dots follow, leaving
 * their drawing to the caller.
 */
#include "render/elide_text.h"

#include "render/byte_advances.h"
#include "render/text_width.h"

std::string elide_text(const Style& style, const std::string& text, int max_width) {
  if (max_width <= 0) return std::string();
  if (text_width(style.font, text) <= max_width) return text;
  static const std::string ellipsis = "...";
  std::string head = text;
  if (max_width < text_width(style.font, ellipsis)) {
    while (!head.empty() && text_width(style.font, head) > max_width) head.pop_back();
    return head;
  }
  while (!head.empty() && text_width(style.font, head + ellipsis) > max_width) head.pop_back();
  return head + ellipsis;
}

int ellipsis_width(const XFontStruct* font) {
  if (font == nullptr) return 8;
  if (font->min_bounds.width == font->max_bounds.width) return font->max_bounds.width;
  return text_width(font, "...");
}

FittedLine fit_line(const XFontStruct* font, const std::string& text, int max_width) {
  FittedLine fitted;
  if (max_width <= 0) return fitted;
  // One pass over the advances: a long message costs no more than its length.
  const ByteAdvances advances(font);
  const std::vector<int> edges = glyph_edges(advances, text);
  if (edges.back() <= max_width) {
    fitted.head = text;
    return fitted;
  }
  // With 6-pixel glyphs, a 6-pixel cell and a max_width of 60, room is 54 and 9 bytes are kept.
  // Negative room means the cell alone is too wide: the head is then cut to max_width and elided
  // stays false.
  const int room = max_width - ellipsis_width(font);
  size_t keep = text.size();
  while (keep > 0 && edges[keep] > (room >= 0 ? room : max_width)) --keep;
  if (room < 0) {
    fitted.head = text.substr(0, keep);
    return fitted;
  }
  while (keep > 0 && text[keep - 1] == ' ') --keep;
  fitted.head = text.substr(0, keep);
  fitted.elided = true;
  return fitted;
}
