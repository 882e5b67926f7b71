// Looking at windows from the outside, as a user's tools would: find a top-level window by its
// title, wait until it is viewable, read its pixels, and close it the way a window manager does.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// X errors (a window that vanished under a query) are counted instead of ending the process.
void install_counting_x_error_handler();
int x_error_count();

// A top-level window (a child of the root) titled `title`, or 0.
Window find_window_by_name(Display* display, const std::string& title);

bool window_viewable(Display* display, Window window);

// Position relative to the root and size, without the border.
struct WindowBox {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const WindowBox&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const WindowBox& b) {
    return out << b.width << "x" << b.height << " at (" << b.x << ", " << b.y << ")";
  }
};
WindowBox window_box(Display* display, Window window);

// The window's pixels as 0xRRGGBB; empty when the window cannot be read.
struct Capture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  // How many pixels of the box (x, y, w, h) have the colour.
  int count(uint32_t colour, int x, int y, int w, int h) const;
  bool operator==(const Capture&) const = default;
};
Capture capture_window(Display* display, Window window);

// How far apart two 0xRRGGBB colours are: their largest channel difference, 0..255.
int channel_distance(uint32_t a, uint32_t b);

// Whether the window shows anything besides one background colour.
bool window_has_drawing(Display* display, Window window);

// The ClientMessage WM_PROTOCOLS / WM_DELETE_WINDOW that a window manager sends on close.
void send_delete_window(Display* display, Window window);

// Writes the capture as a binary PPM, for a person to look at.
bool write_ppm(const Capture& capture, const std::string& path);

// The rows of the box (x, y, w, h) that hold `colour`, as runs: one run per line of text, with
// the leftmost and rightmost column the colour reaches in it.
struct InkLine {
  int top, bottom, left, right;
  // How many character cells of `cell` pixels the ink spans.
  int cells(int cell) const { return (right - left + 1 + cell - 1) / cell; }
};
std::vector<InkLine> ink_lines(const Capture& c, uint32_t colour, int x, int y, int w, int h);
