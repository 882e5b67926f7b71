/*
 * Decodes fuzzer bytes into key presses and pointer positions; the readers consume bytes from the
 * ByteReader they are given, so the order of calls decides what an input means.
 */
#include "fuzz/widget_events.h"

#include <X11/keysym.h>

namespace {

// 0: a character key, keysym = its first byte.
const KeySym keysyms[] = {
    0,         XK_Return, XK_KP_Enter, XK_Left,    XK_Right,     XK_Home,
    XK_End,    XK_Up,     XK_Down,     XK_Page_Up, XK_Page_Down, XK_BackSpace,
    XK_Delete, XK_Tab,    XK_Escape,   XK_F1,      XK_Shift_L,   XK_ISO_Left_Tab,
};
constexpr size_t keysym_count = sizeof keysyms / sizeof keysyms[0];

}  // namespace

FuzzKey read_key(ByteReader& input) {
  FuzzKey key;
  key.keysym = keysyms[input.byte() % keysym_count];
  const uint8_t length = input.byte();
  if (length != 255) {
    key.has_chars = true;
    key.chars = input.bytes(length % 32);
    const size_t nul = key.chars.find('\0');
    if (nul != std::string::npos) key.chars.resize(nul);
  }
  // Done after the cut at NUL, so the keysym agrees with the text kept. The unsigned cast keeps a
  // byte such as 0xE9 at 233 instead of a negative number.
  if (key.keysym == 0)
    key.keysym = key.chars.empty() ? XK_a : static_cast<unsigned char>(key.chars[0]);
  return key;
}

int read_pointer_x(ByteReader& input, const WidgetCore& widget) {
  const uint16_t value = input.u16();
  // The low 15 bits as a signed number: -16384 .. 16383, far from any widget.
  if (value & 0x8000) return static_cast<int16_t>(static_cast<uint16_t>(value << 1)) / 2;
  // Width 100 gives span 133 and offsets 0 to 132, hence x - 16 to x + 116.
  const int span = widget.width() + 33;
  return widget.x - 16 + (span > 0 ? value % span : 0);
}

int read_pointer_y(ByteReader& input, const WidgetCore& widget) {
  // A span of 0 or less would break the modulo; the value is then not read at all.
  const int span = widget.height() + 17;
  return widget.y - 8 + (span > 0 ? input.u16() % span : 0);
}

bool is_return_key(KeySym keysym) { return keysym == XK_Return || keysym == XK_KP_Enter; }
