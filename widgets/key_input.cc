#include "widgets/key_input.h"

#include <X11/keysym.h>

bool printable(unsigned char byte) { return byte >= 0x20 && byte <= 0x7E; }

// 0xFF8D is 0xFF0D with bit 7 set.
bool is_return(KeySym keysym) { return (keysym & ~KeySym(0x80)) == XK_Return; }
