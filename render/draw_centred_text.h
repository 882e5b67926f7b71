// A one-line caption centred in a box, cut with "..." to the box less its side margins.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "render/style.h"

// The box is given by its edges x0, y0, x1, y1. Draws nothing without a font or text.
void draw_centred_text(Display* display, Drawable drawable, GC gc, const Style& style, int x0,
                       int y0, int x1, int y1, const std::string& text);
