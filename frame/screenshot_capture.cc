// Up to three captures, each after an XSync and a 300 ms pause, while the picture is solid
// black. X errors during the capture (a window partly off the screen cannot be read, a window
// that is gone has no attributes) are caught and reported as a failed capture instead of ending
// the process through the process-wide handler.
//
// The window is read through a connection of its own. On the shared one, the main thread waits in
// XNextEvent meanwhile, and Xlib may hand it the error that answers our XGetImage as an event; our
// call then finds neither reply nor error and takes the connection for lost.
#include "frame/screenshot_capture.h"

#include <X11/Xutil.h>

#include <chrono>
#include <thread>
#include <vector>

#include "frame/png_writer.h"

namespace {

constexpr int capture_attempts = 3;
constexpr auto settle_pause = std::chrono::milliseconds(300);

// Touched only by the thread holding the display lock, while its handler is installed.
int trapped_errors = 0;

int count_error(Display*, XErrorEvent*) {
  ++trapped_errors;
  return 0;
}

// Counts X errors instead of handing them to the process-wide handler while it exists.
struct XErrorTrap {
  Display* display;
  XErrorHandler previous = nullptr;
  explicit XErrorTrap(Display* d) : display(d) {
    XSync(display, False);  // errors of earlier requests, by whichever thread, go as before
    previous = XSetErrorHandler(count_error);
    trapped_errors = 0;
  }
  // True when a request since the last look failed.
  bool failed() {
    XSync(display, False);
    const bool any = trapped_errors != 0;
    trapped_errors = 0;
    return any;
  }
  ~XErrorTrap() {
    XSync(display, False);  // errors of our requests arrive before the old handler is back
    XSetErrorHandler(previous);
  }
};

// XGetImage of the whole window; null when the server refused it.
XImage* get_window_image(XErrorTrap& trap, Window window, int32_t width, int32_t height) {
  XImage* image = XGetImage(trap.display, window, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (trap.failed() && image != nullptr) {
    XDestroyImage(image);
    return nullptr;
  }
  return image;
}

// The capture itself: `reader` asks for the window's attributes and pixels, `display` is the
// window's own connection, synchronised before each look.
bool capture_through(Display* reader, Display* display, Window window, int32_t fallback_width,
                     int32_t fallback_height, const std::string& path, std::string& error) {
  XErrorTrap trap(reader);
  int32_t width = fallback_width, height = fallback_height;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(reader, window, &attributes) && !trap.failed()) {
    width = attributes.width;
    height = attributes.height;
  }
  PngSizes sizes;
  std::string problem;
  if (!png_sizes(width, height, sizes, problem)) {
    // Nothing to capture, or nothing a PNG could hold: no image is asked for.
    error = "XGetImage failed";
    return false;
  }

  std::vector<uint8_t> rgb(sizes.rgb);
  bool black = true;
  for (int attempt = 1; attempt <= capture_attempts && black; ++attempt) {
    XSync(display, False);  // what the window's own connection drew has reached the server
    std::this_thread::sleep_for(settle_pause);
    XImage* image = get_window_image(trap, window, width, height);
    if (image == nullptr) {
      error = "XGetImage failed";
      return false;
    }
    uint8_t* out = rgb.data();
    black = true;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        out[0] = static_cast<uint8_t>(pixel >> 16);
        out[1] = static_cast<uint8_t>(pixel >> 8);
        out[2] = static_cast<uint8_t>(pixel);
        if (out[0] | out[1] | out[2]) black = false;
        out += 3;
      }
    XDestroyImage(image);
  }
  if (black) {
    error = "screenshot is solid black after retries";
    return false;
  }
  return write_png(path, width, height, rgb, error);
}

}  // namespace

bool capture_screenshot(Display* display, Window window, int32_t fallback_width,
                        int32_t fallback_height, const std::string& path, std::string& error) {
  XSync(display, False);  // the window as created and drawn so far, before another client looks
  Display* reader = XOpenDisplay(DisplayString(display));
  // A server that refuses another connection still serves the shared one.
  const bool written = capture_through(reader ? reader : display, display, window, fallback_width,
                                       fallback_height, path, error);
  if (reader) XCloseDisplay(reader);
  return written;
}
