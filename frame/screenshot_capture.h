// Photographing the main window for --screenshot: its pixels as the X server shows them, read
// back while they are still solid black (the first frame may not have been drawn yet), then
// written as a PNG.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

// The window's pixels: rows from top to bottom, each pixel red, green, blue.
struct WindowPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;
};

// The capture without the file. The fallback size is used only when the window's attributes
// cannot be read. The caller holds the display lock (XLockDisplay, once); it is let go during
// the pauses before each capture, so that the window's own thread can redraw meanwhile. The
// pixels are read through a connection of the capture's own, opened and closed here, and turned
// into colours through the window's visual and colormap, whatever the screen's depth. False
// with `error` set when no picture came back.
bool capture_window_picture(Display* display, Window window, int32_t fallback_width,
                            int32_t fallback_height, WindowPicture& picture, std::string& error);

// capture_window_picture, then write_png. True when the PNG was written; otherwise `error` says
// why.
bool capture_screenshot(Display* display, Window window, int32_t fallback_width,
                        int32_t fallback_height, const std::string& path, std::string& error);
