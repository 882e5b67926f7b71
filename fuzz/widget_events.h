// What the widget fuzzers share: keys and pointer positions decoded from the input, as the main
// window would hand them to a widget.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "widgets/widget_core.h"

// A KeyPress as the widgets get it: the keysym and what XLookupString gave (NUL-terminated, at
// most 31 bytes), or no text at all.
struct FuzzKey {
  KeySym keysym = 0;
  std::string chars;
  bool has_chars = false;
  const char* chars_or_null() const { return has_chars ? chars.c_str() : nullptr; }
};

// One byte picks the keysym from a table of the keys the widgets treat apart (Return, keypad
// Enter, the arrows, Home, End, Page Up and Down, BackSpace, Delete, Tab, Escape) and a few they
// do not (a function key, Shift, ISO_Left_Tab), or makes it a character key whose keysym is its
// first byte. The next byte gives the length of chars (up to 31; 255: no chars), then its bytes,
// any at all: printable, control or high bytes. A NUL among them ends chars early, as in C.
FuzzKey read_key(ByteReader& input);

// A pointer x from a 16-bit value: in and around the widget (16 pixels either side), or with the
// value's high bit set, far away on either side (-16384 .. 16383).
int read_pointer_x(ByteReader& input, const WidgetCore& widget);
// A pointer y in and around the widget (8 pixels above and below), from a 16-bit value.
int read_pointer_y(ByteReader& input, const WidgetCore& widget);

// The keysyms the widgets treat apart.
bool is_return_key(KeySym keysym);  // Return and keypad Enter
