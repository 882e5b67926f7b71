// The single-line text field. It shows a placeholder while empty, a caret, and a selection made
// by dragging with pointer button 1 between `anchor` and `caret`; it scrolls sideways to keep the
// caret in view and filters what is typed (printable ASCII only, optionally digits only, forced
// case, a maximum length). Positions and lengths count bytes.
//
// Nothing is cached: every press, drag and draw looks the style up again and measures the text
// byte by byte from the font's advances, once per operation, so that a long text stays linear.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>

#include "frame/rgb.h"
#include "render/draw.h"
#include "widgets/widget_core.h"

struct Entry : WidgetCore {
  std::string placeholder;  // drawn while `text` is empty
  int caret = 0;            // 0..text length
  int anchor = 0;           // the selection's other end; equal to caret: no selection
  int scroll_x = 0;         // pixels of text scrolled out at the left
  int max_length = 0;       // bytes; 0: unlimited
  bool editable = true;
  bool password = false;  // draw every character as '*'
  bool reveal = false;    // ... unless revealed
  int alignment = 0;      // narrower text: 0 or less left, 1 centred, else right
  int case_mode = 0;      // 1: a-z stored upper-case, 2: A-Z stored lower-case
  bool digits_only = false;
  bool hide_selection_unfocused = false;
  bool select_all_on_click = false;
  bool dragging = false;  // button 1 went down on it; the main window ends the drag
  Rgb base_rgb;           // face
  Rgb insensitive_base_rgb;
  Rgb focus_rgb;  // border while focused
  Rgb selection_rgb;
  Rgb placeholder_rgb;
  Rgb insensitive_text_rgb;
  Rgb caret_rgb;
  std::function<void()> on_change;    // after each editing key; may be empty
  std::function<void()> on_activate;  // Return or keypad Enter; may be empty

  // Entries start empty.
  Entry(std::string placeholder, int x, int y, int width, int height);

  // Button 1 on the entry focuses it, puts the caret nearest the pointer and starts a drag.
  bool press(int px, int py, int pointer_button);
  // Moves the caret to the pointer, extending the selection from `anchor`. Always true.
  bool drag(int px);
  // `chars` is what XLookupString gave for the key (NUL-terminated), or null. False when the
  // key means nothing to the entry, so that the window can offer it elsewhere.
  // Ctrl+A selects the whole text, the caret at its end.
  bool key(KeySym keysym, const char* chars);
  // Replaces the text through the digit, case and length filters; the caret goes to the end.
  void set_text(const std::string& new_text);

  void draw();

  // Pixels of the first n bytes of the text in the style's font.
  int prefix_width(int n) const;
  // Where the first character starts while scroll_x is 0.
  int text_origin_x() const;
  void scroll_to_caret();
  // Text padding on each side: 8 in the square look, the rounded text margin in the rounded look.
  int inner_padding() const;

 private:
  Style style() const { return styles->find_style(style_name); }
  int text_origin_x(const ByteAdvances& advances) const;
  bool has_selection() const { return caret != anchor; }
  int nearest_position(int px) const;
  void delete_selection();
  void keep_positions_in_text();
};
