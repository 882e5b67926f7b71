/*
 * Wraps the caller's pixel words in an XImage without copying them, and takes the wrapping off
 * again so that destroying the image leaves the words alone.
 */
#include "render/word_image.h"

#include <X11/Xutil.h>

#include <bit>

XImage* word_image(Display* display, const uint32_t* words, int width, int height) {
  const int screen = DefaultScreen(display);
  XImage* image = XCreateImage(display, DefaultVisual(display, screen),
                               static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, 0,
                               reinterpret_cast<char*>(const_cast<uint32_t*>(words)),
                               static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (image == nullptr) return nullptr;
  if (image->bits_per_pixel != 32) {
    free_word_image(image);
    return nullptr;
  }
  // XCreateImage fills in the server's byte order, which may differ from the order these words
  // have in memory.
  image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  return image;
}

void free_word_image(XImage* image) {
  image->data = nullptr;  // the words are the caller's
  XDestroyImage(image);
}
