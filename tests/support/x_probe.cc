/*
 * Queries windows through Xlib and turns what they show into plain values a test can compare.
 * capture_window copies the pixels once; counting, the ink search and the PPM output then work on
 * that copy without the server. The error counter is shared by the whole process, and with its
 * handler installed a failed query ends in an empty or zero result.
 */
#include "tests/support/x_probe.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

int error_count = 0;

int count_error(Display*, XErrorEvent*) {
  ++error_count;
  return 0;
}

}  // namespace

void install_counting_x_error_handler() { XSetErrorHandler(count_error); }
int x_error_count() { return error_count; }

Window find_window_by_name(Display* display, const std::string& title) {
  Window root_return, parent_return;
  Window* children = nullptr;
  unsigned count = 0;
  // Lists the root's direct children from the bottom of the stacking order up, so of two windows
  // with the same title the lower one is returned.
  if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent_return, &children,
                  &count))
    return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      if (title == name) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

bool window_viewable(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

WindowBox window_box(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return {};
  return {attributes.x, attributes.y, attributes.width, attributes.height};
}

int Capture::count(uint32_t colour, int x0, int y0, int w, int h) const {
  int n = 0;
  // The box is clipped at the right and bottom only; x0 and y0 must not be negative.
  for (int y = y0; y < y0 + h && y < height; ++y)
    for (int x = x0; x < x0 + w && x < width; ++x)
      if (at(x, y) == colour) ++n;
  return n;
}

Capture capture_window(Display* display, Window window) {
  Capture capture;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return capture;
  // XGetImage needs a viewable window that lies within the screen; otherwise the server sends an
  // error, and null comes back once the handler has returned.
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return capture;
  capture.width = attributes.width;
  capture.height = attributes.height;
  capture.pixels.reserve(static_cast<size_t>(capture.width) * capture.height);
  // Row by row, the order that at() indexes; the mask drops what lies above the 24 colour bits.
  for (int y = 0; y < capture.height; ++y)
    for (int x = 0; x < capture.width; ++x)
      capture.pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
  XDestroyImage(image);
  return capture;
}

void send_delete_window(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  // Format 32 data is passed as longs, even where a long has 64 bits.
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

bool write_ppm(const Capture& capture, const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  std::fprintf(file, "P6\n%d %d\n255\n", capture.width, capture.height);
  for (uint32_t p : capture.pixels) {
    unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                            static_cast<unsigned char>(p)};
    std::fwrite(rgb, 1, 3, file);
  }
  return std::fclose(file) == 0;
}

bool window_has_drawing(Display* display, Window window) {
  const Capture c = capture_window(display, window);
  // The top-left pixel serves as the background. The empty test must come first, as at(0, 0) would
  // read past an empty vector.
  return !c.pixels.empty() && c.count(c.at(0, 0), 0, 0, c.width, c.height) < c.width * c.height;
}

std::vector<InkLine> ink_lines(const Capture& c, uint32_t colour, int bx, int by, int bw, int bh) {
  std::vector<InkLine> lines;
  // Unlike in count, a box that does not fit is refused whole, for at() has no bounds check.
  if (c.width < bx + bw || c.height < by + bh) return lines;
  bool in_line = false;
  for (int y = by; y < by + bh; ++y) {
    int left = -1, right = -1;
    for (int x = bx; x < bx + bw; ++x)
      if (c.at(x, y) == colour) {
        if (left < 0) left = x;
        right = x;
      }
    // A row without the colour closes the run: ink in rows 3 to 5 and 8 to 9 gives two lines.
    if (left < 0) {
      in_line = false;
      continue;
    }
    if (!in_line) lines.push_back({y, y, left, right});
    // Taken after push_back, which may move the elements.
    InkLine& line = lines.back();
    line.bottom = y;
    line.left = std::min(line.left, left);
    line.right = std::max(line.right, right);
    in_line = true;
  }
  return lines;
}

int channel_distance(uint32_t a, uint32_t b) {
  int most = 0;
  // 0x102030 against 0x112840 differs by 1, 8 and 16, so the result is 16.
  for (int shift : {16, 8, 0})
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                   static_cast<int>((b >> shift) & 0xFF)));
  return most;
}
