/*
 * Keeps a client-side record of what one window shows, as a base pixel plus the rectangles drawn
 * since, and replays it into a buffer when canvas_read asks for pixels. Clears, fills and puts are
 * recorded with their pixels, text and strokes as areas of unknown_pixel. follow_window picks the
 * window and must come first; the record starts out unknown and becomes known as drawing is
 * reported. A change of size, or a record grown too large, makes it unknown again.
 */
#include "render/window_canvas.h"

#include <algorithm>

#include "frame/look_settings.h"
#include "render/default_screen.h"

WindowCanvas window_canvas;

namespace {

// The rectangle clipped to the canvas; false when nothing of it is left.
bool clip(const WindowCanvas& canvas, int64_t& x, int64_t& y, int64_t& width, int64_t& height) {
  // The far edges are taken before x and y move, or the part cut off on the left would be added
  // back on the right: x -5 and width 20 end at 15, leaving x 0 and width 15.
  const int64_t right = std::min<int64_t>(x + width, canvas.width);
  const int64_t bottom = std::min<int64_t>(y + height, canvas.height);
  x = std::max<int64_t>(x, 0);
  y = std::max<int64_t>(y, 0);
  width = right - x;
  height = bottom - y;
  return width > 0 && height > 0;
}

// Starts the record afresh: every pixel `base`, nothing drawn over it.
void restart(WindowCanvas& canvas, uint32_t base) {
  canvas.base = base;
  // The buffers in `images` stay allocated; with images_used at 0, later calls of canvas_put fill
  // them again.
  canvas.drawn.clear();
  canvas.images_used = 0;
  canvas.image_words = 0;
}

// A window drawn on again and again without a clear would make the record grow without end; past
// this many rectangles, or image words, it knows nothing until the next clear. A themed redraw
// records a few hundred rectangles and some 70,000 words.
constexpr size_t most_drawn = 16384;
constexpr size_t most_image_words = size_t{4} << 20;

// False when the record restarted instead.
bool record(WindowCanvas& canvas, const WindowCanvas::Drawn& drawn, size_t words = 0) {
  if (canvas.drawn.size() >= most_drawn || canvas.image_words + words > most_image_words) {
    // The drawing that broke the limit is left out too, which is right for a record that now says
    // unknown everywhere.
    restart(canvas, unknown_pixel);
    return false;
  }
  canvas.drawn.push_back(drawn);
  canvas.image_words += words;
  return true;
}

void resize(WindowCanvas& canvas, int32_t width, int32_t height) {
  canvas.width = width;
  canvas.height = height;
  // Nothing of the old picture is trusted: the next redraw clears the window anyway.
  restart(canvas, unknown_pixel);
}

}  // namespace

void follow_window(Display* display, Window window, int32_t width, int32_t height,
                   unsigned long background) {
  WindowCanvas& canvas = window_canvas;
  canvas = WindowCanvas{};
  canvas.window = window;
  canvas.depth = DefaultDepth(display, DefaultScreen(display));
  canvas.background = background & 0xFFFFFF;
  // Without a theme no box is soft, and nothing would read the copy.
  canvas.keeps = rounded_style.enabled && soft_box_screen(display);
  resize(canvas, width, height);
}

void stop_following_window() { window_canvas = WindowCanvas{}; }

void release_canvas_images(WindowCanvas& canvas) {
  // Comes before the images go, since entries of `drawn` refer to them by index.
  restart(canvas, unknown_pixel);
  std::vector<std::vector<uint32_t>>().swap(canvas.images);
  std::vector<WindowCanvas::Drawn>().swap(canvas.drawn);
}

void note_window_structure(const XEvent& event) {
  WindowCanvas& canvas = window_canvas;
  switch (event.type) {
    // A mere move of the window also sends this event; without the size test it would throw the
    // picture away.
    case ConfigureNotify:
      if (event.xconfigure.window == canvas.window &&
          (event.xconfigure.width != canvas.width || event.xconfigure.height != canvas.height))
        resize(canvas, event.xconfigure.width, event.xconfigure.height);
      break;
    case MapNotify:
      if (event.xmap.window == canvas.window) canvas.mapped = true;
      break;
    case UnmapNotify:
      if (event.xunmap.window == canvas.window) canvas.mapped = false;
      break;
    default:
      break;
  }
}

WindowCanvas* canvas_of(Drawable drawable) {
  if (drawable == 0) return nullptr;
  return drawable == window_canvas.window || drawable == window_canvas.frame ? &window_canvas
                                                                             : nullptr;
}

WindowCanvas* pixels_of(Drawable drawable) {
  WindowCanvas* canvas = canvas_of(drawable);
  return canvas != nullptr && canvas->keeps_pixels() ? canvas : nullptr;
}

bool followed_window_viewable(Display* display) {
  WindowCanvas& canvas = window_canvas;
  if (canvas.mapped) return *canvas.mapped;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, canvas.window, &attributes)) return false;
  // Not remembered: a window hidden by an unmapped ancestor becomes viewable without a MapNotify
  // of its own, so the server is asked again next time.
  if (attributes.map_state != IsViewable) return false;
  canvas.mapped = true;
  return true;
}

void canvas_clear(WindowCanvas& canvas) {
  if (canvas.keeps_pixels()) restart(canvas, static_cast<uint32_t>(canvas.background));
}

void canvas_clear_area(WindowCanvas& canvas, int x, int y, unsigned width, unsigned height) {
  // As with XClearArea, a size of 0 means up to the far edge: x 20 on a canvas 760 wide gives 740.
  const int64_t w = width != 0 ? int64_t{width} : int64_t{canvas.width} - x;
  const int64_t h = height != 0 ? int64_t{height} : int64_t{canvas.height} - y;
  canvas_fill(canvas, x, y, w, h, static_cast<uint32_t>(canvas.background));
}

void canvas_fill(WindowCanvas& canvas, int64_t x, int64_t y, int64_t width, int64_t height,
                 uint32_t pixel) {
  if (!canvas.keeps_pixels() || !clip(canvas, x, y, width, height)) return;
  if (width == canvas.width && height == canvas.height) {
    restart(canvas, pixel);  // covers everything before it
    return;
  }
  // Image -1 marks a plain fill for canvas_read. A false result needs no handling, as the whole
  // record is then unknown.
  record(canvas, {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + width),
                  static_cast<int32_t>(y + height), pixel, -1});
}

void canvas_put(WindowCanvas& canvas, int64_t x, int64_t y, int64_t width, int64_t height,
                const uint32_t* words, size_t stride) {
  // clip moves x and y, but `words` starts at the unclipped corner: put at x -3 with width 10,
  // each row skips its first 3 words and keeps 7.
  const int64_t x0 = x, y0 = y;
  if (!canvas.keeps_pixels() || !clip(canvas, x, y, width, height)) return;
  const size_t count = static_cast<size_t>(width * height);
  // The entry takes images_used as its image index, and the buffer filled below is the one at that
  // index. After a restart there is no entry, so no buffer may be taken either.
  if (!record(canvas,
              {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + width),
               static_cast<int32_t>(y + height), 0, static_cast<int32_t>(canvas.images_used)},
              count))
    return;
  if (canvas.images_used == canvas.images.size()) canvas.images.emplace_back();
  std::vector<uint32_t>& image = canvas.images[canvas.images_used++];
  image.resize(count);
  for (int64_t row = 0; row < height; ++row) {
    const uint32_t* from = words + static_cast<size_t>(y - y0 + row) * stride +
                           static_cast<size_t>(x - x0);
    std::copy(from, from + width, image.data() + static_cast<size_t>(row * width));
  }
}

void canvas_read(const WindowCanvas& canvas, int64_t x, int64_t y, int64_t width, int64_t height,
                 uint32_t* out) {
  if (width <= 0 || height <= 0) return;
  const size_t stride = static_cast<size_t>(width);
  // What lies outside the window is never known.
  std::fill(out, out + stride * static_cast<size_t>(height), unknown_pixel);
  int64_t left = x, top = y, w = width, h = height;
  if (!clip(canvas, left, top, w, h)) return;
  for (int64_t row = top; row < top + h; ++row) {
    uint32_t* start = out + static_cast<size_t>(row - y) * stride + static_cast<size_t>(left - x);
    std::fill(start, start + w, canvas.base);
  }
  const int64_t right = left + w, bottom = top + h;
  // Replayed in the order drawn, so where rectangles overlap the later one wins, and an area
  // forgotten and then filled again is known again.
  for (const WindowCanvas::Drawn& d : canvas.drawn) {
    const int64_t l = std::max<int64_t>(d.left, left), r = std::min<int64_t>(d.right, right);
    const int64_t t = std::max<int64_t>(d.top, top), b = std::min<int64_t>(d.bottom, bottom);
    if (l >= r || t >= b) continue;
    for (int64_t row = t; row < b; ++row) {
      uint32_t* start = out + static_cast<size_t>(row - y) * stride + static_cast<size_t>(l - x);
      if (d.image < 0) {
        std::fill(start, start + (r - l), d.pixel);
      } else {
        const std::vector<uint32_t>& image = canvas.images[static_cast<size_t>(d.image)];
        // A stored image's rows are as wide as its own rectangle. With left 10, right 30 and top
        // 5, row 7 from column 12 starts at 2 * 20 + 2 = 42.
        const uint32_t* from = image.data() +
                               static_cast<size_t>(row - d.top) * static_cast<size_t>(d.right - d.left) +
                               static_cast<size_t>(l - d.left);
        std::copy(from, from + (r - l), start);
      }
    }
  }
}

void canvas_forget(WindowCanvas& canvas, int64_t x, int64_t y, int64_t width, int64_t height) {
  canvas_fill(canvas, x, y, width, height, unknown_pixel);
}

void canvas_forget_text(Drawable drawable, const XFontStruct* font, int x, int baseline,
                        const char* text, int length) {
  WindowCanvas* canvas = pixels_of(drawable);
  if (canvas == nullptr || font == nullptr || length <= 0) return;
  int direction = 0, ascent = 0, descent = 0;
  XCharStruct ink{};
  // Client-side: the metrics came with the font.
  XTextExtents(const_cast<XFontStruct*>(font), text, length, &direction, &ascent, &descent, &ink);
  // Ink may start left of the origin and end past the advance width, so the farther of the two is
  // taken on either side. At x 100 with lbearing -1, rbearing 41 and width 40, columns 99 to 140
  // are forgotten.
  const int64_t left = int64_t{x} + std::min<int>(ink.lbearing, 0);
  const int64_t right = int64_t{x} + std::max<int>(ink.rbearing, ink.width);
  const int64_t top = int64_t{baseline} - std::max<int>({ink.ascent, ascent, font->ascent});
  const int64_t bottom = int64_t{baseline} + std::max<int>({ink.descent, descent, font->descent});
  canvas_forget(*canvas, left, top, right - left, bottom - top);
}

void canvas_forget_stroke(Drawable drawable, int x0, int y0, int x1, int y1, int line_width) {
  WindowCanvas* canvas = pixels_of(drawable);
  if (canvas == nullptr) return;
  // Half the width on either side of the path, and a pixel for the server's rounding.
  const int64_t pad = line_width / 2 + 1;
  const int64_t left = std::min(x0, x1) - pad, top = std::min(y0, y1) - pad;
  // The far edges are exclusive, hence the extra 1. A line of width 1 from (10, 5) to (20, 5) has
  // pad 1 and forgets columns 9 to 21 and rows 4 to 6; a slanted one loses its whole bounding box.
  const int64_t right = std::max(x0, x1) + pad + 1, bottom = std::max(y0, y1) + pad + 1;
  canvas_forget(*canvas, left, top, right - left, bottom - top);
}

void canvas_forget_outline(Drawable drawable, int x, int y, int width, int height,
                           int line_width) {
  const int x1 = x + std::max(width, 0), y1 = y + std::max(height, 0);
  // Forgotten as four separate strokes, so that pixels well inside the outline stay known.
  canvas_forget_stroke(drawable, x, y, x1, y, line_width);
  canvas_forget_stroke(drawable, x, y1, x1, y1, line_width);
  canvas_forget_stroke(drawable, x, y, x, y1, line_width);
  canvas_forget_stroke(drawable, x1, y, x1, y1, line_width);
}

// Unlike an outline, the inside is forgotten too, with a pixel of margin on each side.
void canvas_forget_box(Drawable drawable, int x, int y, int width, int height) {
  WindowCanvas* canvas = pixels_of(drawable);
  if (canvas != nullptr) canvas_forget(*canvas, int64_t{x} - 1, int64_t{y} - 1, int64_t{width} + 2,
                                       int64_t{height} + 2);
}

void canvas_note_fill(Drawable drawable, int x, int y, int width, int height,
                      unsigned long pixel) {
  WindowCanvas* canvas = pixels_of(drawable);
  // Only the low 24 bits are kept, as for the background, so a fill and a clear of one colour
  // record the same word.
  if (canvas != nullptr)
    canvas_fill(*canvas, x, y, width, height, static_cast<uint32_t>(pixel & 0xFFFFFF));
}
