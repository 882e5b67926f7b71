// Photographing the main window for --screenshot: its pixels as the X server shows them, read
// back while they are still solid black (the first frame may not have been drawn yet), then
// written as a PNG.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>

// The fallback size is used only when the window's attributes cannot be read. True when the PNG
// was written; otherwise `error` says why. The caller holds the display lock (XLockDisplay) for
// the whole call, so the pauses between captures hold up the other thread's X calls. The pixels
// are read through a connection of the capture's own, opened and closed here.
bool capture_screenshot(Display* display, Window window, int32_t fallback_width,
                        int32_t fallback_height, const std::string& path, std::string& error);
