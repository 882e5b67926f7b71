// What the program knows of its main window without asking the server: the size and map state
// its StructureNotify events report, and, under the rounded look, a client-side copy of the
// pixels it drew there. A redraw clears the window and draws every pixel of it, so the copy
// follows every clear, fill and soft box exactly; what the server rasterises itself (text, lines,
// arcs) is marked unknown over its extent. A soft box then blends over the copy instead of
// reading the window back, which would cost a round trip per box, and reads back only where the
// copy does not know a pixel it needs.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <vector>

// A pixel the program cannot know: a real one is 0x00RRGGBB.
constexpr uint32_t unknown_pixel = 0xFF000000;

struct WindowCanvas {
  Window window = 0;  // the window followed; 0: none
  int32_t width = 0;  // its size, as created and then as ConfigureNotify reports it
  int32_t height = 0;
  int depth = 0;
  // Mapped or not as MapNotify and UnmapNotify say; unset until one of them arrives (a caller
  // that never reads its events is asked about instead).
  std::optional<bool> mapped;
  unsigned long background = 0;  // the window's background pixel: what clearing paints
  // Whether a copy of the pixels is kept: not without the rounded look, nor on a screen whose
  // pixels are not 0x00RRGGBB.
  bool keeps = false;
  std::vector<uint32_t> pixels;  // row-major, width x height

  bool keeps_pixels() const { return keeps; }
  uint32_t* row(int32_t y) { return pixels.data() + static_cast<size_t>(y) * width; }
};

extern WindowCanvas window_canvas;

// Starts following a freshly created (unmapped) window of that size and background pixel,
// forgetting any window followed before. The pixels are kept when soft boxes can be painted.
void follow_window(Display* display, Window window, int32_t width, int32_t height,
                   unsigned long background);
void stop_following_window();

// ConfigureNotify, MapNotify and UnmapNotify of the followed window update what is known.
void note_window_structure(const XEvent& event);

// The canvas of `drawable` when it is the followed window, else null.
WindowCanvas* canvas_of(Drawable drawable);
// Its kept pixels, or null: for drawing code that updates the copy.
WindowCanvas* pixels_of(Drawable drawable);

// Whether the followed window is viewable: from its map events, or, until one has arrived, by
// asking the server (a viewable answer is then remembered).
bool followed_window_viewable(Display* display);

// The copy's side of the drawing calls, clipped to the window. A width or height of 0 in
// canvas_clear_area reaches to the window's edge, as in XClearArea.
void canvas_clear(WindowCanvas& canvas);
void canvas_clear_area(WindowCanvas& canvas, int x, int y, unsigned width, unsigned height);
void canvas_fill(WindowCanvas& canvas, int64_t x, int64_t y, int64_t width, int64_t height,
                 uint32_t pixel);
void canvas_forget(WindowCanvas& canvas, int64_t x, int64_t y, int64_t width, int64_t height);

// The server-drawn shapes, marked unknown over what they may touch.
void canvas_forget_text(Drawable drawable, const XFontStruct* font, int x, int baseline,
                        const char* text, int length);
// A line or outline of `line_width` (0: the thin line) through these points' bounding box.
void canvas_forget_stroke(Drawable drawable, int x0, int y0, int x1, int y1, int line_width);
// The outline of the rectangle at (x, y) of width by height, drawn `line_width` wide.
void canvas_forget_outline(Drawable drawable, int x, int y, int width, int height, int line_width);
// A filled shape within this rectangle (a pie of an arc).
void canvas_forget_box(Drawable drawable, int x, int y, int width, int height);
// A filled rectangle in a solid pixel.
void canvas_note_fill(Drawable drawable, int x, int y, int width, int height, unsigned long pixel);
