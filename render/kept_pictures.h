// Pictures put again unchanged. A redraw of the main window mostly puts the same pictures (the
// chart's plots) where they were the frame before, and sending them again costs a few hundred
// kilobytes a frame: each picture's owner keeps its last one in a pixmap on the server as well,
// and a picture equal to it, at the same place, is one copy from there. An owner has one pixmap,
// made anew when its picture's size changes, so they are as many as the owners.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

// Puts width x height words of 0x00RRGGBB at (x, y) on the drawable, through the pixmap kept for
// `owner` (any address that stays the owner's). False when no 32-bit image can be made over the
// words (nothing is drawn).
bool put_kept_picture(Display* display, Drawable drawable, GC gc, int x, int y, int width,
                      int height, const uint32_t* words, const void* owner);

// Frees the kept pixmaps of `display`, before it is closed.
void forget_kept_pictures(Display* display);
