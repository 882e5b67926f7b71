// What the display's default screen takes: how much of a window it can show, and whether its
// pixels are the 0x00RRGGBB words that the program's rasters are made of.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

// The size of a drawing buffer for a window of `width` x `height` on the display's default
// screen: the window's, but never more than the screen's. No more of a window can be in sight at
// once, and a window manager may make one far larger than the screen (a 16000 x 16000 frame is a
// gigabyte); what lies past the screen's size from the window's corner is left to its background.
void limit_to_screen(Display* display, int32_t& width, int32_t& height);

// The screen's root visual is TrueColor of depth 24 or more, with red, green and blue in the
// bytes of 0x00RRGGBB: the layout of the pixels the rasters are made of.
bool soft_box_screen(Display* display);
