#include "widgets/entry.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "render/draw.h"
#include "widgets/field_box.h"
#include "widgets/key_input.h"
#include "widgets/theme_colour.h"

namespace {

char convert_case(char byte, int case_mode) {
  if (case_mode == 1 && byte >= 'a' && byte <= 'z') return static_cast<char>(byte - 'a' + 'A');
  if (case_mode == 2 && byte >= 'A' && byte <= 'Z') return static_cast<char>(byte - 'A' + 'a');
  return byte;
}

// Ctrl+A: XLookupString turns the letter into its control byte 0x01.
bool is_select_all(KeySym keysym, const char* chars) {
  return (keysym == XK_a || keysym == XK_A) && chars != nullptr && chars[0] == '\x01';
}

// The baseline that centres a line of the font in a box of `height`.
int centred_baseline(int top, int height, const XFontStruct* font) {
  return top + (height + font->ascent - font->descent) / 2;
}

}  // namespace

Entry::Entry(std::string placeholder_, int x_, int y_, int width, int height)
    : WidgetCore("GtkEntry", "", x_, y_, width, height),
      placeholder(std::move(placeholder_)),
      base_rgb(theme_colour(&Palette::surface, {255, 255, 255})),
      insensitive_base_rgb(theme_colour(&Palette::surface, {235, 235, 235})),
      focus_rgb(theme_colour(&Palette::accent, {60, 120, 200})),
      selection_rgb(theme_colour(&Palette::selection, {180, 205, 245})),
      placeholder_rgb(theme_colour(&Palette::muted, {150, 150, 150})),
      insensitive_text_rgb(theme_colour(&Palette::muted, {140, 140, 140})),
      caret_rgb(theme_colour(&Palette::foreground, {20, 20, 20})) {
  set_text("");
}

int Entry::inner_padding() const {
  if (!rounded_look_active()) return 8;
  return rounded_field_margin();
}

int Entry::prefix_width(int n) const { return ByteAdvances(style().font).prefix(text, n); }

int Entry::text_origin_x() const { return text_origin_x(ByteAdvances(style().font)); }

int Entry::text_origin_x(const ByteAdvances& advances) const {
  const int p = inner_padding();
  if (alignment <= 0 || text.empty()) return x + p;
  const int free = width() - 2 * p - advances.prefix(text, static_cast<int>(text.size()));
  if (free <= 0) return x + p;
  return alignment == 1 ? x + p + free / 2 : x + p + free;
}

void Entry::scroll_to_caret() {
  const int c = prefix_width(caret);
  const int inner = width() - 2 * inner_padding();
  if (c - scroll_x > inner) scroll_x = c - inner;
  if (c < scroll_x) scroll_x = c;
  if (scroll_x < 0) scroll_x = 0;
}

int Entry::nearest_position(int px) const {
  const ByteAdvances advances(style().font);
  const int r = px + scroll_x - text_origin_x(advances);
  int best = 0;
  int best_distance = std::abs(r);
  int edge = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    edge += advances.of(text[i]);
    const int distance = std::abs(edge - r);
    if (distance < best_distance) {  // ties keep the lower position
      best = static_cast<int>(i) + 1;
      best_distance = distance;
    }
  }
  return best;
}

// The fields are public and the text may have been replaced directly since the last operation;
// positions past its end would make every later edit go out of bounds.
void Entry::keep_positions_in_text() {
  const int length = static_cast<int>(text.size());
  caret = std::clamp(caret, 0, length);
  anchor = std::clamp(anchor, 0, length);
  scroll_x = std::max(scroll_x, 0);
}

bool Entry::press(int px, int py, int pointer_button) {
  if (!visible || !rounded_hit_test(*this, px, py)) return false;
  if (!sensitive || pointer_button != 1) return false;
  keep_positions_in_text();
  has_focus = true;
  if (select_all_on_click) {
    anchor = 0;
    caret = static_cast<int>(text.size());
  } else {
    caret = anchor = nearest_position(px);
  }
  dragging = true;
  scroll_to_caret();
  return true;
}

bool Entry::drag(int px) {
  keep_positions_in_text();
  caret = nearest_position(px);
  scroll_to_caret();
  return true;
}

void Entry::delete_selection() {
  const int from = std::min(caret, anchor);
  const int to = std::max(caret, anchor);
  text.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
  caret = anchor = from;
}

bool Entry::key(KeySym keysym, const char* chars) {
  if (!has_focus || !sensitive) return false;
  keep_positions_in_text();
  const int length = static_cast<int>(text.size());

  if (is_return(keysym)) {
    if (on_activate) on_activate();
    return true;
  }
  if (is_select_all(keysym, chars)) {
    anchor = 0;
    caret = length;
    scroll_to_caret();
    return true;
  }
  switch (keysym) {
    case XK_Left:
      if (has_selection())
        caret = std::min(caret, anchor);
      else if (caret > 0)
        --caret;
      anchor = caret;
      scroll_to_caret();
      return true;
    case XK_Right:
      if (has_selection())
        caret = std::max(caret, anchor);
      else if (caret < length)
        ++caret;
      anchor = caret;
      scroll_to_caret();
      return true;
    case XK_Home:
      caret = anchor = 0;
      scroll_to_caret();
      return true;
    case XK_End:
      caret = anchor = length;
      scroll_to_caret();
      return true;
  }
  if (!editable) return false;

  if (keysym == XK_BackSpace || keysym == XK_Delete) {
    if (has_selection()) {
      delete_selection();
    } else if (keysym == XK_BackSpace) {
      if (caret == 0) return true;
      text.erase(static_cast<size_t>(--caret), 1);
    } else {
      if (caret == length) return true;
      text.erase(static_cast<size_t>(caret), 1);
    }
  } else {
    // Typing. Tab, Escape, function keys and non-ASCII input start with a byte outside the
    // printable range and are left to others.
    if (chars == nullptr || !printable(static_cast<unsigned char>(chars[0]))) return false;
    if (has_selection()) delete_selection();
    for (const char* c = chars; *c != '\0'; ++c) {
      if (!printable(static_cast<unsigned char>(*c))) continue;
      if (digits_only && (*c < '0' || *c > '9')) continue;
      if (max_length > 0 && static_cast<int>(text.size()) >= max_length) break;
      text.insert(static_cast<size_t>(caret), 1, convert_case(*c, case_mode));
      ++caret;
    }
  }
  anchor = caret;
  scroll_to_caret();
  if (on_change) on_change();
  return true;
}

void Entry::set_text(const std::string& new_text) {
  std::string filtered;
  for (char c : new_text) {
    if (digits_only && (c < '0' || c > '9')) continue;
    filtered += convert_case(c, case_mode);
  }
  if (max_length > 0 && static_cast<int>(filtered.size()) > max_length)
    filtered.resize(static_cast<size_t>(max_length));
  text = std::move(filtered);
  caret = anchor = static_cast<int>(text.size());
  scroll_x = 0;
  scroll_to_caret();
}

void Entry::draw() {
  if (!visible) return;
  keep_positions_in_text();
  const Style base = style();
  // Every position is measured here once, so that a long text costs one pass per draw.
  const ByteAdvances advances(base.font);
  const std::vector<int> edges = glyph_edges(advances, text);
  const int o = text_origin_x(advances) - scroll_x;  // where byte 0 starts on screen
  const Rgb face_rgb = sensitive ? base_rgb : insensitive_base_rgb;
  draw_field_box(*this, base, face_rgb, focus_rgb);
  const Canvas canvas = this->canvas();
  const XFontStruct* font = base.font;
  // Where the palette's colours are too faint on this face, readable ones derived from them.
  const FaceColours on_face = face_colours(face_rgb);
  const Rgb typed_rgb = base.has_rgb ? readable_text_rgb(base.text_rgb, on_face) : base.text_rgb;
  const Rgb text_rgb = sensitive ? typed_rgb : insensitive_text_rgb;
  const unsigned long text_pixel =
      sensitive && typed_rgb == base.text_rgb ? base.text_pixel : rgb_pixel(canvas, text_rgb);
  {
    // Text scrolled partly out of sight is cut at the padding, off the border and the widgets
    // beside the entry.
    const int p = inner_padding();
    const CanvasClip inner(canvas, x + p, y + 2, width() - 2 * p, height() - 4);

    if (has_selection() && (has_focus || !hide_selection_unfocused)) {
      const int from = o + edges[static_cast<size_t>(std::min(caret, anchor))];
      const int to = o + edges[static_cast<size_t>(std::max(caret, anchor))];
      // Some palettes give the selection the face's own colour, or nearly; it must show all the
      // same, against the face as it is drawn where the selection lies (midway in its gradient).
      const Rgb face_there = mix_rgb(on_face.top, on_face.bottom, 0.5);
      const Rgb shown = visible_selection_rgb(selection_rgb, face_there, text_rgb, focus_rgb);
      fill_box(canvas, rgb_pixel(canvas, shown), from, y + 4, to - from, height() - 8);
    }

    if (!text.empty() && font) {
      const bool masked = password && !reveal;
      const int baseline = centred_baseline(y, height(), font);
      // Byte by byte, at the byte's place in the real text, so that a masked text keeps the
      // spacing of what it hides; only the bytes that reach into the box are sent.
      for (size_t i = 0; i < text.size(); ++i) {
        const int left_edge = o + edges[i];
        if (left_edge >= right - p) break;
        if (o + edges[i + 1] <= x + p) continue;
        draw_text_line(canvas, font, text_pixel, left_edge, baseline,
                       masked ? "*" : text.substr(i, 1));
      }
    }
  }
  if (text.empty() && font && !placeholder.empty()) {
    const Rgb hint_rgb = readable_placeholder_rgb(placeholder_rgb, typed_rgb, on_face);
    draw_text_line(canvas, font, rgb_pixel(canvas, hint_rgb), text_origin_x(advances),
                   centred_baseline(y, height(), font), placeholder);
  }

  if (has_focus && sensitive) {
    const int cx = o + edges[static_cast<size_t>(caret)];
    draw_line(canvas, rgb_pixel(canvas, caret_rgb), cx, y + 5, cx, bottom - 5);
  }
  flush_drawing(canvas);
}
