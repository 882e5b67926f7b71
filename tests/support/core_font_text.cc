/*
 * Decides whether a box of a captured window shows a given text by drawing that text into an
 * off-screen pixmap and comparing shapes. Both the box and the pixmap go through cut_to_ink, which
 * drops the empty margins, so the text's position inside the box does not matter.
 */
#include "tests/support/core_font_text.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <vector>

namespace {

// A bitmap of ink, cut to the smallest rectangle that holds all of it.
struct InkMask {
  // The size is compared along with the bits, since a full 2 by 3 mask and a full 3 by 2 one hold
  // the same six bits.
  int width = 0, height = 0;
  std::vector<bool> set;
  bool operator==(const InkMask&) const = default;
};

template <typename IsInk>
InkMask cut_to_ink(int w, int h, IsInk is_ink) {
  // Starts with inverted bounds, so right stays -1 when there is no ink and the mask comes out 0
  // by 0. Ink at (3, 2) and (5, 4) alone gives a 3 by 3 mask of nine bits, stored row by row.
  int left = w, top = h, right = -1, bottom = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (is_ink(x, y)) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  InkMask mask;
  if (right < 0) return mask;
  mask.width = right - left + 1;
  mask.height = bottom - top + 1;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) mask.set.push_back(is_ink(x, y));
  return mask;
}

}  // namespace

bool box_shows_text(Display* display, const Capture& capture, uint32_t ink, int x, int y, int w,
                    int h, const std::string& text) {
  if (capture.width < x + w || capture.height < y + h) return false;
  const InkMask shown =
      cut_to_ink(w, h, [&](int px, int py) { return capture.at(x + px, y + py) == ink; });

  XFontStruct* font = XLoadQueryFont(display, "-misc-fixed-medium-r-normal--13-*");
  if (font == nullptr) return false;
  const int length = static_cast<int>(text.size());
  // One spare pixel on each side, matched by the offset of 1 in XDrawString.
  const int width = XTextWidth(font, text.data(), length) + 2;
  const int height = font->ascent + font->descent + 2;
  const int screen = DefaultScreen(display);
  const Pixmap pixmap = XCreatePixmap(display, DefaultRootWindow(display),
                                      static_cast<unsigned>(width), static_cast<unsigned>(height),
                                      static_cast<unsigned>(DefaultDepth(display, screen)));
  XGCValues values{};
  values.font = font->fid;
  const GC gc = XCreateGC(display, pixmap, GCFont, &values);
  // A new pixmap's contents are undefined, so it is painted white before the black text.
  XSetForeground(display, gc, WhitePixel(display, screen));
  XFillRectangle(display, pixmap, gc, 0, 0, static_cast<unsigned>(width),
                 static_cast<unsigned>(height));
  XSetForeground(display, gc, BlackPixel(display, screen));
  XDrawString(display, pixmap, gc, 1, 1 + font->ascent, text.data(), length);
  XImage* image = XGetImage(display, pixmap, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  const bool read = image != nullptr;
  InkMask drawn;
  if (read) {
    const unsigned long black = BlackPixel(display, screen);
    drawn = cut_to_ink(width, height,
                       [&](int px, int py) { return XGetPixel(image, px, py) == black; });
    XDestroyImage(image);
  }
  XFreeGC(display, gc);
  XFreePixmap(display, pixmap);
  XFreeFont(display, font);
  // Without `read`, a failed XGetImage would leave an empty mask that equals a box without ink.
  return read && drawn == shown;
}
