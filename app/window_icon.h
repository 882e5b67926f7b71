// The main window's name for window managers and its icon. WM_CLASS says "sparkrec", "Sparkrec",
// which docks and task bars match with the desktop entry; _NET_WM_ICON carries the icon the
// program draws itself: a sparkline with its peak ringed in a rounded square, the same shapes as
// the SVG icon installed for the desktop entry (data/sparkrec.svg).
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

// The icon at size x size pixels, row after row, each 0xAARRGGBB (not premultiplied).
std::vector<uint32_t> window_icon_pixels(int size);

// The sizes the window offers its icon in.
constexpr int window_icon_sizes[] = {16, 32, 48, 64};

// Sets WM_CLASS and _NET_WM_ICON on the window.
void name_window_and_set_icon(Display* display, Window window);
