// What the program knows of its main window without asking the server: the size and map state
// its StructureNotify events report, and, under the rounded look, a record of what it drew there
// since the window was last cleared. A redraw clears the window and draws every pixel of it, so
// the record follows every clear, fill and soft box exactly; what the server rasterises itself
// (text, lines, arcs) is recorded as unknown over its extent. A soft box then blends over the
// pixels the record gives instead of reading the window back, which would cost a round trip per
// box, and reads back only where the record does not know a pixel it needs.
//
// The record is a list of rectangles, each a solid pixel or an image, painted in order over the
// colour of the last clear: a soft box asks only for the few thousand pixels under its shadow,
// and nothing the size of the window is kept or cleared on every redraw.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <cstddef>
#include <optional>
#include <vector>

// A pixel the program cannot know: a real one is 0x00RRGGBB.
constexpr uint32_t unknown_pixel = 0xFF000000;

struct WindowCanvas {
  Window window = 0;  // the window followed; 0: none
  // The pixmap its frames are drawn in (frame_buffer.h), which holds what the window shows; the
  // record is of what is drawn there. 0: drawn on the window itself.
  Drawable frame = 0;
  int32_t width = 0;  // its size, as created and then as ConfigureNotify reports it
  int32_t height = 0;
  int depth = 0;
  // Mapped or not as MapNotify and UnmapNotify say; unset until one of them arrives (a caller
  // that never reads its events is asked about instead).
  std::optional<bool> mapped;
  unsigned long background = 0;  // the window's background pixel: what clearing paints
  // Whether the drawing is recorded: not without the rounded look, nor on a screen whose pixels
  // are not 0x00RRGGBB.
  bool keeps = false;
  uint32_t base = unknown_pixel;  // every pixel after the last clear
  // What was drawn since, in order: a rectangle (right and bottom exclusive) of one pixel, or of
  // the words of `images[image]`, a row of its width after another.
  struct Drawn {
    int32_t left, top, right, bottom;
    uint32_t pixel;
    int32_t image;  // -1: the solid pixel
  };
  std::vector<Drawn> drawn;
  std::vector<std::vector<uint32_t>> images;  // kept from one clear to the next, for their room
  size_t images_used = 0;
  size_t image_words = 0;  // in the images recorded since the last clear

  bool keeps_pixels() const { return keeps; }
};

extern WindowCanvas window_canvas;

// Starts following a freshly created (unmapped) window of that size and background pixel,
// forgetting any window followed before. The drawing is recorded when soft boxes can be painted.
void follow_window(Display* display, Window window, int32_t width, int32_t height,
                   unsigned long background);
void stop_following_window();

// Frees the images kept for their room, after a change of size: the record then holds none.
void release_canvas_images(WindowCanvas& canvas);

// ConfigureNotify, MapNotify and UnmapNotify of the followed window update what is known.
void note_window_structure(const XEvent& event);

// The canvas of `drawable` when it is the followed window or its frame pixmap, else null.
WindowCanvas* canvas_of(Drawable drawable);
// The same when the drawing on it is recorded, or null: for drawing code that records.
WindowCanvas* pixels_of(Drawable drawable);

// Whether the followed window is viewable: from its map events, or, until one has arrived, by
// asking the server (a viewable answer is then remembered).
bool followed_window_viewable(Display* display);

// The record's side of the drawing calls, clipped to the window. A width or height of 0 in
// canvas_clear_area reaches to the window's edge, as in XClearArea.
void canvas_clear(WindowCanvas& canvas);
void canvas_clear_area(WindowCanvas& canvas, int x, int y, unsigned width, unsigned height);
void canvas_fill(WindowCanvas& canvas, int64_t x, int64_t y, int64_t width, int64_t height,
                 uint32_t pixel);
void canvas_forget(WindowCanvas& canvas, int64_t x, int64_t y, int64_t width, int64_t height);
// An image put at (x, y): width by height words, `stride` words a row.
void canvas_put(WindowCanvas& canvas, int64_t x, int64_t y, int64_t width, int64_t height,
                const uint32_t* words, size_t stride);
// The pixels of the rectangle as recorded, `width` words a row, unknown_pixel where the record
// does not know them (also outside the window).
void canvas_read(const WindowCanvas& canvas, int64_t x, int64_t y, int64_t width, int64_t height,
                 uint32_t* out);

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
