// Reading a line of text off a captured window without OCR: the window draws with the server's
// fixed core font and no anti-aliasing, so the pixels of a candidate text drawn here with the same
// font, cut to their ink, must equal the pixels of the text colour in the window's box.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>

#include "tests/support/x_probe.h"

// Whether the pixels of colour `ink` inside the box (x, y, w, h) of `capture` are exactly
// `text` in "-misc-fixed-medium-r-normal--13-*". False when the font is missing.
bool box_shows_text(Display* display, const Capture& capture, uint32_t ink, int x, int y, int w,
                    int h, const std::string& text);
