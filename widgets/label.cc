/*
 * Lays out a label's text and draws it: draw takes positioned lines from place_lines, which gets
 * its strings from layout_lines, where markers are dropped and wrapping is done. Nothing is kept
 * between draws, so a changed text, size or style shows at the next one. Wrapping width and line
 * positions both rest on label_padding and must go on sharing it.
 */
#include "widgets/label.h"

#include <algorithm>

#include "widgets/theme_colour.h"

std::string without_mnemonics(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      // Skipping the second '&' stops it from starting another pair: "&&&" gives one '&', the last
      // being dropped as a lone marker.
      out += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '&') {
      out += '&';
      ++i;
    }
  }
  return out;
}

Label::Label(std::string text_, int x_, int y_, int width, int height)
    : WidgetCore("GtkLabel", std::move(text_), x_, y_, width, height),
      insensitive_rgb(theme_colour(&Palette::muted, {140, 140, 140})),
      selection_rgb(theme_colour(&Palette::surface, {160, 190, 230})) {}

int label_padding(const Style& style) { return caption_margin(style); }

int label_line_height(const Style& style) {
  return style.font ? style.font->ascent + style.font->descent + 2 : 14;
}

std::vector<std::string> Label::layout_lines(const Style& style) const {
  const std::string shown = mnemonic ? without_mnemonics(text) : text;
  if (!wrap) return {shown};

  const int available = width() - 2 * label_padding(style);
  std::vector<std::string> lines;
  std::string line;
  size_t start = 0;
  // Greedy wrap: a word joins the line while the two still fit together. A word too wide by itself
  // gets its own line, unbroken, and empty text gives one empty line.
  while (true) {
    size_t space = shown.find(' ', start);
    std::string word =
        shown.substr(start, space == std::string::npos ? std::string::npos : space - start);
    if (line.empty()) {
      line = word;
    } else {
      std::string candidate = line + ' ' + word;
      if (available >= text_width(style, candidate)) {
        line = std::move(candidate);
      } else {
        lines.push_back(std::move(line));
        line = std::move(word);
      }
    }
    if (space == std::string::npos) break;
    start = space + 1;
  }
  lines.push_back(std::move(line));
  return lines;
}

std::vector<LabelLine> Label::place_lines(const Style& style) const {
  const std::vector<std::string> lines = layout_lines(style);
  const int lh = label_line_height(style);
  const int p = label_padding(style);
  // Two lines of 16 in a height of 40 leave 8 spare; v_align 0.5 puts the block 4 below y.
  const int block_top =
      y + static_cast<int>((height() - lh * static_cast<int>(lines.size())) * v_align);
  std::vector<LabelLine> placed;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int top = block_top + lh * static_cast<int>(i);
    if (top + lh > bottom) break;
    const int left = x + p;
    const int w = text_width(style, lines[i]);
    // A line wider than the padded box makes the free space negative; max then holds its start at
    // the left padding, whatever h_align says.
    const int line_x = std::max(left, left + static_cast<int>((width() - 2 * p - w) * h_align));
    placed.push_back({lines[i], line_x, top});
  }
  return placed;
}

void Label::draw() {
  if (!visible) return;
  const Canvas canvas = this->canvas();
  const Style style = styles->find_style(style_name);
  const unsigned long text_pixel =
      sensitive ? style.text_pixel : rgb_pixel(canvas, insensitive_rgb);
  const int lh = label_line_height(style);
  // Counts the lines laid out, not those placed, so a wrapped label with room for just one line
  // gets no highlight.
  const size_t line_count = layout_lines(style).size();

  for (const LabelLine& line : place_lines(style)) {
    if (selectable && line_count == 1 && 0 <= sel_start && sel_start < sel_end) {
      // Offsets count bytes of the stored text, '&' markers included.
      const size_t from = std::min(static_cast<size_t>(sel_start), text.size());
      // Both ends are clamped to the text, and since sel_start < sel_end, to - from cannot wrap
      // below zero.
      const size_t to = std::min(static_cast<size_t>(sel_end), text.size());
      const int sel_x = line.x + text_width(style, text.substr(0, from));
      const int sel_w = text_width(style, text.substr(from, to - from));
      fill_box(canvas, rgb_pixel(canvas, selection_rgb), sel_x, line.top + 1, sel_w, lh - 2);
    }
    // A line that would run past the label's edge (a long message, a word longer than a
    // wrapped line) ends in "…" there instead; one that only reaches into the padding is whole.
    if (style.font && !line.text.empty())
      draw_fitted_line(canvas, style.font, text_pixel, line.x, line.top + style.font->ascent,
                       line.text, right - line.x);
  }
  flush_drawing(canvas);
}
