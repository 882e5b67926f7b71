// Up to three captures, each after a 300 ms pause and an XSync, while the picture is solid black.
// X errors during the capture (a window partly off the screen cannot be read, a window that is
// gone has no attributes) are caught and reported as a failed capture instead of ending the
// process through the process-wide handler.
//
// The window is read through a connection of its own. On the shared one, the main thread waits in
// XNextEvent meanwhile, and Xlib may hand it the error that answers our XGetImage as an event; our
// call then finds neither reply nor error and takes the connection for lost.
//
// Pixel values mean colours only through the colormap: on a 16-bit screen the bits are 5-6-5, on
// an 8-bit one an index. The server is asked what each value shows, once per capture.
#include "frame/screenshot_capture.h"

#include <X11/Xutil.h>

#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <thread>
#include <unordered_map>

#include "frame/png_writer.h"

namespace {

constexpr int capture_attempts = 3;
constexpr auto settle_pause = std::chrono::milliseconds(300);
// A channel of more bits than this (none that X servers offer) is scaled instead of asked for.
constexpr int largest_asked_channel = 12;

// The connection whose errors are counted while a CaptureErrorTrap exists; errors of other
// connections (the window's own thread draws during the pauses) go to the handler that was there
// before. Unlike render/x_error_trap, this trap runs on the worker thread and must not hold the
// display lock (the capture lets it go between attempts), so its state is atomic and it
// synchronises with the server instead.
std::atomic<Display*> capture_display{nullptr};
std::atomic<XErrorHandler> handler_before_capture{nullptr};
std::atomic<int> capture_errors{0};

int count_capture_error(Display* display, XErrorEvent* error) {
  if (display == capture_display.load()) {
    ++capture_errors;
    return 0;
  }
  XErrorHandler previous = handler_before_capture.load();
  return previous ? previous(display, error) : 0;
}

// Counts X errors of the capture's connection instead of handing them to the process-wide
// handler while it exists.
struct CaptureErrorTrap {
  Display* display;
  explicit CaptureErrorTrap(Display* d) : display(d) {
    XSync(display, False);  // errors of earlier requests, by whichever thread, go as before
    capture_display = display;
    capture_errors = 0;
    handler_before_capture = XSetErrorHandler(count_capture_error);
  }
  // True when a request since the last look failed.
  bool failed() {
    XSync(display, False);
    return capture_errors.exchange(0) != 0;
  }
  ~CaptureErrorTrap() {
    XSync(display, False);  // errors of our requests arrive before the old handler is back
    XSetErrorHandler(handler_before_capture.load());
    capture_display = nullptr;
  }
};

// XGetImage of the whole window; null when the server refused it.
XImage* get_window_image(CaptureErrorTrap& trap, Window window, int32_t width, int32_t height) {
  XImage* image = XGetImage(trap.display, window, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (trap.failed() && image != nullptr) {
    XDestroyImage(image);
    return nullptr;
  }
  return image;
}

// 16-bit X colour components to 8 bits, 65535 to 255, to the nearest.
uint8_t to_8_bits(unsigned long component) {
  return static_cast<uint8_t>((component * 255 + 32767) / 65535);
}

using Rgb8 = std::array<uint8_t, 3>;

// What pixel values show on the screen. TrueColor and DirectColor split a pixel into three
// channel indices by the visual's masks, each looked up in a table of its own; the other classes
// (PseudoColor, StaticColor, the greys) index one colormap, asked for the values the picture has.
struct ScreenColours {
  Display* reader = nullptr;
  Colormap colormap = 0;
  bool decomposed = false;
  std::array<unsigned long, 3> masks{};
  std::array<int, 3> shifts{};
  std::array<std::vector<uint8_t>, 3> channels;   // decomposed: index to 8-bit component
  std::unordered_map<unsigned long, Rgb8> known;  // otherwise: pixel to colour

  ScreenColours(Display* display, Visual* visual, Colormap map) : reader(display), colormap(map) {
    decomposed = visual->c_class == TrueColor || visual->c_class == DirectColor;
    masks = {visual->red_mask, visual->green_mask, visual->blue_mask};
    for (int c = 0; c < 3; ++c) shifts[c] = masks[c] ? std::countr_zero(masks[c]) : 0;
  }

  // Asks the server for the tables, or for the colours of the values not seen before.
  bool learn(CaptureErrorTrap& trap, XImage* image, int32_t width, int32_t height) {
    std::vector<XColor> asked;
    if (decomposed) {
      if (!channels[0].empty()) return true;
      for (int c = 0; c < 3; ++c) {
        const unsigned long top = masks[c] >> shifts[c];
        const int bits = std::popcount(masks[c]);
        channels[c].resize(top + 1);
        if (bits > largest_asked_channel) {
          for (unsigned long i = 0; i <= top; ++i) channels[c][i] = to_8_bits(i * 65535 / top);
          continue;
        }
        for (unsigned long i = 0; i <= top; ++i) {
          XColor colour{};
          colour.pixel = i << shifts[c];
          asked.push_back(colour);
        }
      }
    } else {
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const unsigned long pixel = XGetPixel(image, x, y);
          if (known.emplace(pixel, Rgb8{}).second) {
            XColor colour{};
            colour.pixel = pixel;
            asked.push_back(colour);
          }
        }
    }
    if (asked.empty()) return true;
    XQueryColors(reader, colormap, asked.data(), static_cast<int>(asked.size()));
    if (trap.failed()) {
      known.clear();
      return false;
    }
    if (!decomposed) {
      for (const XColor& c : asked)
        known[c.pixel] = {to_8_bits(c.red), to_8_bits(c.green), to_8_bits(c.blue)};
      return true;
    }
    size_t next = 0;
    for (int c = 0; c < 3; ++c) {
      if (std::popcount(masks[c]) > largest_asked_channel) continue;
      for (uint8_t& component : channels[c]) {
        const XColor& answer = asked[next++];
        component = to_8_bits(c == 0 ? answer.red : c == 1 ? answer.green : answer.blue);
      }
    }
    return true;
  }

  Rgb8 colour_of(unsigned long pixel) const {
    if (!decomposed) {
      auto found = known.find(pixel);
      return found != known.end() ? found->second : Rgb8{};
    }
    Rgb8 out{};
    for (int c = 0; c < 3; ++c) {
      const std::vector<uint8_t>& table = channels[c];
      const unsigned long index = (pixel & masks[c]) >> shifts[c];
      out[c] = index < table.size() ? table[index] : 0;
    }
    return out;
  }
};

// The capture itself: `reader` asks for the window's attributes, colours and pixels, `display`
// is the window's own connection, locked by the caller, synchronised before each look.
bool capture_through(Display* reader, Display* display, Window window, int32_t fallback_width,
                     int32_t fallback_height, WindowPicture& picture, std::string& error) {
  CaptureErrorTrap trap(reader);
  int32_t width = fallback_width, height = fallback_height;
  const int screen = DefaultScreen(reader);
  Visual* visual = DefaultVisual(reader, screen);
  Colormap colormap = DefaultColormap(reader, screen);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(reader, window, &attributes) && !trap.failed()) {
    width = attributes.width;
    height = attributes.height;
    visual = attributes.visual;
    if (attributes.colormap != 0) colormap = attributes.colormap;
  }
  PngSizes sizes;
  std::string problem;
  if (!png_sizes(width, height, sizes, problem)) {
    // Nothing to capture, or nothing a PNG could hold: no image is asked for.
    error = "XGetImage failed";
    return false;
  }

  ScreenColours colours(reader, visual, colormap);
  std::vector<uint8_t> rgb(sizes.rgb);
  bool black = true;
  for (int attempt = 1; attempt <= capture_attempts && black; ++attempt) {
    // The window's own thread may need the display to redraw what an Expose uncovered.
    XUnlockDisplay(display);
    std::this_thread::sleep_for(settle_pause);
    XLockDisplay(display);
    XSync(display, False);  // what the window's own connection drew has reached the server
    XImage* image = get_window_image(trap, window, width, height);
    if (image == nullptr) {
      error = "XGetImage failed";
      return false;
    }
    if (!colours.learn(trap, image, width, height)) {
      XDestroyImage(image);
      error = "cannot read the window's colours";
      return false;
    }
    uint8_t* out = rgb.data();
    black = true;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const Rgb8 colour = colours.colour_of(XGetPixel(image, x, y));
        out[0] = colour[0];
        out[1] = colour[1];
        out[2] = colour[2];
        if (out[0] | out[1] | out[2]) black = false;
        out += 3;
      }
    XDestroyImage(image);
  }
  if (black) {
    error = "screenshot is solid black after retries";
    return false;
  }
  picture.width = width;
  picture.height = height;
  picture.rgb = std::move(rgb);
  return true;
}

}  // namespace

bool capture_window_picture(Display* display, Window window, int32_t fallback_width,
                            int32_t fallback_height, WindowPicture& picture, std::string& error) {
  XSync(display, False);  // the window as created and drawn so far, before another client looks
  Display* reader = XOpenDisplay(DisplayString(display));
  // A server that refuses another connection still serves the shared one.
  const bool captured = capture_through(reader ? reader : display, display, window, fallback_width,
                                        fallback_height, picture, error);
  if (reader) XCloseDisplay(reader);
  return captured;
}

bool capture_screenshot(Display* display, Window window, int32_t fallback_width,
                        int32_t fallback_height, const std::string& path, std::string& error) {
  WindowPicture picture;
  return capture_window_picture(display, window, fallback_width, fallback_height, picture, error) &&
         write_png(path, picture.width, picture.height, picture.rgb, error);
}
