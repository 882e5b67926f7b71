// What the text fields (Entry and TextView) make of a key press the same way.
#pragma once

#include <X11/X.h>

// The bytes a field inserts when typed: printable ASCII, 0x20 to 0x7E.
bool printable(unsigned char byte);

// Return and keypad Enter.
bool is_return(KeySym keysym);
