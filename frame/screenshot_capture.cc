// Up to three captures, each after an XSync and a 300 ms pause, while the picture is solid
// black. X errors during the capture (a window partly off the screen cannot be read, a window
// that is gone has no attributes) are caught and reported as a failed capture instead of ending
// the process through Xlib's default handler.
//
// The window is read through a connection of the capture's own. On the program's connection the
// main thread sits in XNextEvent while the worker captures, and Xlib may hand the error of the
// worker's XGetImage to that thread, leaving the worker with neither a reply nor an error (a
// fatal IO error). The program's connection is still synced first, so its drawing has arrived.
#include "frame/screenshot_capture.h"

#include <X11/Xutil.h>

#include <chrono>
#include <thread>
#include <vector>

#include "frame/png_writer.h"

namespace {

constexpr int capture_attempts = 3;
constexpr auto settle_pause = std::chrono::milliseconds(300);

// The connection errors are counted for, and how many came since the last look. Touched only
// by the capturing thread and the error handler it installs.
Display* trapped_display = nullptr;
int trapped_errors = 0;
XErrorHandler handler_before_trap = nullptr;

int count_error(Display* display, XErrorEvent* event) {
  if (display != trapped_display)
    return handler_before_trap ? handler_before_trap(display, event) : 0;
  ++trapped_errors;
  return 0;
}

// Counts the X errors of one connection instead of handing them to the process-wide handler
// while it exists; errors of other connections still go to that handler.
struct XErrorTrap {
  Display* display;
  explicit XErrorTrap(Display* d) : display(d) {
    XSync(display, False);  // errors of earlier requests go as before
    trapped_display = display;
    trapped_errors = 0;
    handler_before_trap = XSetErrorHandler(count_error);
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
    XSetErrorHandler(handler_before_trap);
    trapped_display = nullptr;
  }
};

// A connection of the capture's own to the program's server; the program's own when none can be
// opened.
struct ReadingConnection {
  Display* display;
  bool own;
  explicit ReadingConnection(Display* program) {
    Display* opened = XOpenDisplay(DisplayString(program));
    own = opened != nullptr;
    display = own ? opened : program;
  }
  ~ReadingConnection() {
    if (own) XCloseDisplay(display);
  }
  ReadingConnection(const ReadingConnection&) = delete;
  ReadingConnection& operator=(const ReadingConnection&) = delete;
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

}  // namespace

bool capture_screenshot(Display* display, Window window, int32_t fallback_width,
                        int32_t fallback_height, const std::string& path, std::string& error) {
  ReadingConnection reader(display);
  XErrorTrap trap(reader.display);
  int32_t width = fallback_width, height = fallback_height;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(reader.display, window, &attributes) && !trap.failed()) {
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
    XSync(display, False);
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
