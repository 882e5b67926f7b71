// An image over the caller's 0x00RRGGBB words, ready for XPutImage: the screen's visual and
// depth, 32 bits a pixel, in the host's byte order (Xlib swaps the words for a server that wants
// the other). The words stay the caller's.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

// `width` x `height` words, a row after the other. nullptr when no image can be made over them,
// or when the screen does not keep them at 32 bits a pixel (a packed 24-bit format would misread
// them).
XImage* word_image(Display* display, const uint32_t* words, int width, int height);

// Frees the image, not the words.
void free_word_image(XImage* image);
