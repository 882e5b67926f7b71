#include "widgets/text_view.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "render/draw.h"
#include "widgets/field_box.h"
#include "widgets/key_input.h"
#include "widgets/theme_colour.h"

// The colours are read from the theme once, here, so a theme chosen later does not reach an
// existing view. Both faces come from the same palette slot and differ only in the fallbacks used
// without a theme.
TextView::TextView(std::string text_, int x_, int y_, int width, int height)
    : WidgetCore("GtkTextView", std::move(text_), x_, y_, width, height),
      base_rgb(theme_colour(&Palette::surface, {255, 255, 255})),
      insensitive_base_rgb(theme_colour(&Palette::surface, {235, 235, 235})),
      focus_rgb(theme_colour(&Palette::accent, {60, 120, 200})),
      insensitive_text_rgb(theme_colour(&Palette::muted, {140, 140, 140})),
      caret_rgb(theme_colour(&Palette::foreground, {20, 20, 20})),
      indicator_rgb(theme_colour(&Palette::muted, {150, 150, 150})) {}

// Wrapping, pointer placement and drawing all take the padding from here rather than from
// `padding`, so they agree on where the text lies in either look.
int TextView::padding_px() const {
  if (!rounded_look_active()) return padding;
  return std::max(padding, rounded_field_margin());
}

int TextView::line_height(const Style& style) const {
  return style.font ? style.font->ascent + style.font->descent + 4 : 16;
}

int TextView::padding_top_px() const { return padding; }

int TextView::visible_line_count(const Style& style) const {
  return std::max(1, (height() - 2 * padding_top_px()) / line_height(style));
}

// The span must come from a wrap of the current text: substr throws when the start lies past the
// end.
std::string TextView::line_text(const LineSpan& span) const {
  return text.substr(static_cast<size_t>(span.start), static_cast<size_t>(span.length));
}

// Returns at least one span, even for an empty text, so callers may index the result and use its
// last element without a check.
std::vector<LineSpan> TextView::wrap_lines(const Style& style) const {
  const int usable = width() - (2 * padding_px() + 4);
  // With 10 pixels or less to use, wrapping is given up and each logical line becomes one display
  // line.
  const bool wrapping = wrap && usable > 10;
  const int length = static_cast<int>(text.size());
  std::vector<LineSpan> lines;
  int line_start = 0;
  while (true) {
    const size_t lf = text.find('\n', static_cast<size_t>(line_start));
    const int line_end = lf == std::string::npos ? length : static_cast<int>(lf);
    int start = line_start;
    bool emitted = false;
    auto wider = [&](int from, int count) {
      return text_width(style, text.substr(static_cast<size_t>(from), static_cast<size_t>(count))) >
             usable;
    };
    // With room for five characters of equal width, "aaa bbb" first overflows at n = 6, so fits is
    // 5 and space_break 4. The pieces are "aaa " and "bbb": the space stays on the upper line, and
    // no byte of a logical line is dropped.
    while (wrapping && start < line_end && wider(start, line_end - start)) {
      // The rest is too wide: find how much fits, and the last break after a space in it.
      int fits = 0;
      int space_break = 0;
      for (int n = 1; n <= line_end - start; ++n) {
        if (wider(start, n)) {
          // At least one byte is taken even when it alone is too wide; a piece of length 0 would
          // keep the loop from ever ending.
          fits = std::max(n - 1, 1);
          break;
        }
        if (text[static_cast<size_t>(start + n - 1)] == ' ') space_break = n;
      }
      const int piece = space_break > 0 ? space_break : fits;
      lines.push_back({start, piece});
      emitted = true;
      start += piece;
    }
    // Adds the remainder that fits, or an empty span for an empty logical line. When the pieces
    // above used up the line exactly, nothing is added, so no false empty row appears.
    if (start < line_end || !emitted) lines.push_back({start, line_end - start});
    if (lf == std::string::npos) break;
    line_start = line_end + 1;  // a text ending in LF ends with an empty line
  }
  return lines;
}

// A line as wide as the space or wider starts at the left padding whatever the alignment, so its
// beginning stays in view. The space kept at a wrap counts in the width, which shifts centred and
// right-aligned lines slightly.
int TextView::line_origin_x(const Style& style, const std::string& line) const {
  const int p = padding_px();
  if (alignment == 0) return x + p;
  const int free = width() - 2 * p - text_width(style, line);
  if (free <= 0) return x + p;
  return alignment == 1 ? x + p + free / 2 : x + p + free;
}

// With spans {0, 4} and {4, 3}, caret 4 matches both and the first wins. Across a line feed there
// is no such tie, as the next span starts one byte later. A caret past the text falls to the last
// line.
int TextView::caret_line(const std::vector<LineSpan>& lines) const {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].start <= caret && caret <= lines[i].start + lines[i].length)
      return static_cast<int>(i);
  return static_cast<int>(lines.size()) - 1;
}

// Only one empty line is dropped: "a\n\n" wraps to three spans and counts as 2.
int TextView::content_line_count(const std::vector<LineSpan>& lines) const {
  const int count = static_cast<int>(lines.size());
  if (count > 1 && lines.back().length == 0 && lines.back().start == static_cast<int>(text.size()))
    return count - 1;
  return count;
}

void TextView::show_last_lines() {
  const Style s = style();
  const std::vector<LineSpan> lines = wrap_lines(s);
  // Ten lines with text and four visible give top_line 6, so rows 6 to 9 show.
  top_line = std::max(0, content_line_count(lines) - visible_line_count(s));
  caret = lines[static_cast<size_t>(top_line)].start;
}

void TextView::scroll_to_caret() {
  const Style s = style();
  const int c = caret_line(wrap_lines(s));
  const int v = visible_line_count(s);
  if (c < top_line) top_line = c;
  if (c >= top_line + v) top_line = c - v + 1;
}

bool TextView::press(int px, int py, int pointer_button) {
  if (!visible || !rounded_hit_test(*this, px, py)) return false;
  if (!sensitive || pointer_button != 1) return false;
  has_focus = true;
  const Style s = style();
  const std::vector<LineSpan> lines = wrap_lines(s);
  int row = (py - y - padding_top_px()) / line_height(s) + top_line;
  row = std::clamp(row, 0, static_cast<int>(lines.size()) - 1);
  const LineSpan& line = lines[static_cast<size_t>(row)];
  const int origin = line_origin_x(s, line_text(line));
  int best = 0;
  int best_distance = std::abs(origin - px);
  for (int i = 1; i <= line.length; ++i) {
    const int edge = origin + text_width(s, text.substr(static_cast<size_t>(line.start),
                                                        static_cast<size_t>(i)));
    if (std::abs(edge - px) < best_distance) {  // ties keep the smaller offset
      best = i;
      best_distance = std::abs(edge - px);
    }
  }
  caret = line.start + best;
  return true;
}

// Up and Down keep the byte column across logical lines, not display lines.
void TextView::move_to_logical_line(bool up) {
  // The search starts before the caret, so a line feed just left of it ends the previous line and
  // the column is 0. Caret 0 needs its own case: -1 would convert to npos and search the whole
  // text.
  const size_t before = caret == 0 ? std::string::npos : text.rfind('\n', caret - 1);
  const int line_start = before == std::string::npos ? 0 : static_cast<int>(before) + 1;
  const int column = caret - line_start;
  const int n = static_cast<int>(std::count(text.begin(), text.begin() + caret, '\n'));
  const int target = up ? n - 1 : n + 1;
  if (target < 0) return;

  int start = 0;
  for (int line = 0; line < target; ++line) {
    const size_t lf = text.find('\n', static_cast<size_t>(start));
    if (lf == std::string::npos) return;  // no such line: stay, and do not scroll
    start = static_cast<int>(lf) + 1;
  }
  const size_t lf = text.find('\n', static_cast<size_t>(start));
  const int end = lf == std::string::npos ? static_cast<int>(text.size()) : static_cast<int>(lf);
  // A shorter target line pulls the caret to its end: in "abcd\nef", Down from 4 gives min(5 + 4,
  // 7) = 7. The old column is not remembered, so Up then leads to 2.
  caret = std::min(start + column, end);
  scroll_to_caret();
}

// The text is written directly by the output panel; a caret left past its end would make the
// next edit go out of bounds.
void TextView::keep_caret_in_text() {
  caret = std::clamp(caret, 0, static_cast<int>(text.size()));
  top_line = std::max(top_line, 0);
}

// Needs a caret within the text, which key ensures first. False means max_length is reached and
// nothing changed.
bool TextView::insert_byte(char byte) {
  if (max_length > 0 && static_cast<int>(text.size()) >= max_length) return false;
  text.insert(static_cast<size_t>(caret), 1, byte);
  ++caret;
  return true;
}

// True means the key was used up, even if it changed nothing, such as Left at position 0; false
// leaves it to the caller.
bool TextView::key(KeySym keysym, const char* chars) {
  if (!has_focus || !sensitive) return false;
  keep_caret_in_text();
  const int length = static_cast<int>(text.size());

  switch (keysym) {
    case XK_Left:
      if (caret > 0) --caret;
      scroll_to_caret();
      return true;
    case XK_Right:
      if (caret < length) ++caret;
      scroll_to_caret();
      return true;
    // Home and End go to the ends of the logical line, which may lie several display lines away.
    case XK_Home: {
      const size_t lf = caret == 0 ? std::string::npos : text.rfind('\n', caret - 1);
      caret = lf == std::string::npos ? 0 : static_cast<int>(lf) + 1;
      scroll_to_caret();
      return true;
    }
    case XK_End: {
      const size_t lf = text.find('\n', static_cast<size_t>(caret));
      caret = lf == std::string::npos ? length : static_cast<int>(lf);
      scroll_to_caret();
      return true;
    }
    case XK_Up:
    case XK_Down:
      move_to_logical_line(keysym == XK_Up);
      return true;
    case XK_Page_Up:
      top_line = std::max(0, top_line - visible_line_count(style()));
      return true;
    case XK_Page_Down: {
      const Style s = style();
      const int v = visible_line_count(s);
      const int count = static_cast<int>(wrap_lines(s).size());
      // Stops when the last display line is at the bottom, counting the empty one after a final
      // line feed: 11 lines with four visible stop at 7.
      top_line = std::min(top_line + v, std::max(0, count - v));
      return true;
    }
  }
  // Placed after the movement keys, so a read-only view can still be scrolled and its caret moved.
  if (!editable) return false;

  if (is_return(keysym)) {
    if (!accepts_return) return false;
    // A full text uses up the key without calling on_change, as nothing was inserted.
    if (!insert_byte('\n')) return true;
  } else if (keysym == XK_Tab) {
    if (!accepts_tab) return false;
    if (!insert_byte('\t')) return true;
  } else if (keysym == XK_BackSpace) {
    if (caret == 0) return true;
    // The caret steps back first, so the byte erased is the one that was left of it.
    text.erase(static_cast<size_t>(--caret), 1);
  } else if (keysym == XK_Delete) {
    if (caret == length) return true;
    text.erase(static_cast<size_t>(caret), 1);
    if (on_change) on_change();  // the caret stays where it was: no scrolling
    return true;
  } else {
    // The first byte decides whether the key is text at all. Later unprintable bytes are skipped,
    // and reaching max_length keeps the bytes already inserted.
    if (chars == nullptr || !printable(static_cast<unsigned char>(chars[0]))) return false;
    for (const char* c = chars; *c != '\0'; ++c)
      if (printable(static_cast<unsigned char>(*c)) && !insert_byte(*c)) break;
  }
  scroll_to_caret();
  if (on_change) on_change();
  return true;
}

void TextView::draw() {
  if (!visible) return;
  keep_caret_in_text();
  const Style base = style();
  draw_field_box(*this, base, sensitive ? base_rgb : insensitive_base_rgb, focus_rgb);
  const Canvas canvas = this->canvas();

  const std::vector<LineSpan> lines = wrap_lines(base);
  const int lh = line_height(base);
  const int v = visible_line_count(base);
  const int p = padding_top_px();
  const Rgb face_rgb = sensitive ? base_rgb : insensitive_base_rgb;
  // Where the palette's text is too faint on this face, a readable colour derived from it.
  const Rgb readable_rgb =
      base.has_rgb ? readable_text_rgb(base.text_rgb, face_colours(face_rgb)) : base.text_rgb;
  unsigned long text_pixel = base.text_pixel;
  if (!sensitive)
    text_pixel = rgb_pixel(canvas, insensitive_text_rgb);
  else if (readable_rgb != base.text_rgb)
    text_pixel = rgb_pixel(canvas, readable_rgb);
  const int ascent = base.font ? base.font->ascent : 11;
  const int count = static_cast<int>(lines.size());
  for (int i = 0; i < v; ++i) {
    const int index = top_line + i;
    if (index < 0 || index >= count) break;
    const std::string line = line_text(lines[static_cast<size_t>(index)]);
    if (base.font && !line.empty())
      draw_text_line(canvas, base.font, text_pixel, line_origin_x(base, line),
                     y + p + i * lh + ascent, line);
  }

  draw_scroll_indicator(lines, v, sensitive ? base_rgb : insensitive_base_rgb);

  const int c = caret_line(lines);
  const int d = c - top_line;
  if (show_caret && has_focus && sensitive && 0 <= d && d < v) {
    const LineSpan& line = lines[static_cast<size_t>(c)];
    const int cx = line_origin_x(base, line_text(line)) +
                   text_width(base, text.substr(static_cast<size_t>(line.start),
                                                static_cast<size_t>(caret - line.start)));
    const int t = y + p + d * lh;
    draw_line(canvas, rgb_pixel(canvas, caret_rgb), cx, t + 1, cx, t + lh - 3);
  }
  flush_drawing(canvas);
}

void TextView::draw_scroll_indicator(const std::vector<LineSpan>& lines, int visible,
                                     Rgb face_rgb) {
  const int count = content_line_count(lines);
  if (count <= visible) return;
  // Three pixels wide, in the middle of the margin right of the text, which ends 4 pixels
  // before the padding; from the top padding to the bottom one, clear of rounded corners.
  constexpr int bar_width = 3;
  const int p = padding_px(), p_top = padding_top_px();
  const int bar_x = right - (p + 4) / 2 - 2;
  const int track_top = y + p_top;
  const int track_height = height() - 2 * p_top;
  if (track_height <= 0) return;
  const Canvas canvas = this->canvas();
  fill_box(canvas, rgb_pixel(canvas, mix_rgb(face_rgb, indicator_rgb, 0.25)), bar_x, track_top,
           bar_width, track_height);

  // The thumb is to the track what the visible lines are to the whole text; at the last
  // scroll position it touches the track's bottom.
  constexpr int least_thumb = 12;
  const int thumb_height =
      std::min(track_height, std::max(least_thumb, track_height * visible / count));
  const int last_top = count - visible;
  const int shown_top = std::clamp(top_line, 0, last_top);
  const int thumb_top =
      track_top +
      round_half_away(static_cast<double>(track_height - thumb_height) * shown_top / last_top);
  fill_box(canvas, rgb_pixel(canvas, indicator_rgb), bar_x, thumb_top, bar_width, thumb_height);
}
