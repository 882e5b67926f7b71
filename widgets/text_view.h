// The multi-line text area. The text is split into display lines: logical lines (between line
// feeds) wrapped at the view's width, after the last space that fits where there is one. A caret
// is placed by pointer and moved by keys, and the view scrolls by whole display lines to keep it
// in sight; Page Up and Page Down scroll without moving it. Editing keys work only while
// `editable`. Positions count bytes of `text`.
//
// Display lines are never stored: every operation that needs them wraps the text afresh, with
// widths from text_width's cache.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

#include "frame/rgb.h"
#include "render/draw.h"
#include "widgets/widget_core.h"

// One display line: a piece of a logical line, never including its line feed.
struct LineSpan {
  int start;   // byte offset in the text
  int length;  // bytes
  bool operator==(const LineSpan&) const = default;
};

struct TextView : WidgetCore {
  int caret = 0;  // 0..text length
  bool show_caret = true;
  int top_line = 0;  // first display line shown
  bool editable = true;
  bool wrap = true;
  int max_length = 0;  // bytes, for insertions; 0: unlimited
  int alignment = 0;   // display lines: 0 left, 1 centred, else right
  bool accepts_tab = true;
  bool accepts_return = true;
  int padding = 6;  // inner padding in the square look
  Rgb base_rgb;     // face
  Rgb insensitive_base_rgb;
  Rgb focus_rgb;  // border while focused
  Rgb insensitive_text_rgb;
  Rgb caret_rgb;
  Rgb indicator_rgb;                // the scroll indicator's thumb; its track is a tint of the face
  std::function<void()> on_change;  // after each editing key; may be empty

  TextView(std::string text, int x, int y, int width, int height);

  // Button 1 on the view focuses it and puts the caret nearest the pointer. No scrolling.
  bool press(int px, int py, int pointer_button);
  // `chars` is what XLookupString gave for the key (NUL-terminated), or null.
  bool key(KeySym keysym, const char* chars);
  // While the text does not fit, a slim indicator at the right edge shows which part of it the
  // visible lines are.
  void draw();
  // For a text just put in: one that does not fit is scrolled so that its last line with text
  // is the bottom visible line, the caret at the start of the top one, since a report's end
  // holds its result; one that fits is shown from its first line with the caret at 0.
  void show_last_lines();

  // Inner padding: `padding` in the square look, at least the rounded text margin in the
  // rounded look.
  int padding_px() const;
  // Above the first line and below the last: `padding` in either look, since the rounded
  // corners leave the lines' left ends, inside the side padding, clear; so the lines fill the
  // view's height.
  int padding_top_px() const;
  std::vector<LineSpan> wrap_lines(const Style& style) const;
  int line_height(const Style& style) const;
  int visible_line_count(const Style& style) const;
  // x of a display line's first pixel, by `alignment`.
  int line_origin_x(const Style& style, const std::string& line) const;
  // The display line that holds the caret; at a wrap boundary the upper one.
  int caret_line(const std::vector<LineSpan>& lines) const;
  // The display lines less the empty one that follows a final line feed.
  int content_line_count(const std::vector<LineSpan>& lines) const;
  void scroll_to_caret();

 private:
  Style style() const { return styles->find_style(style_name); }
  std::string line_text(const LineSpan& span) const;
  void move_to_logical_line(bool up);
  bool insert_byte(char byte);
  void draw_scroll_indicator(const std::vector<LineSpan>& lines, int visible, Rgb face_rgb);
  void keep_caret_in_text();
};
