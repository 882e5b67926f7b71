// The soft box on the client: its ARGB raster (from the raster cache) is blended with what lies
// under it, and the result written back. On the main window what lies under it comes from the
// program's own copy of the window (window_canvas.h), with no round trip; on any other drawable,
// and where the copy does not know a pixel, the pixels are read back with XGetImage after one
// XGetGeometry for the clip. Where they cannot be read either, only the box's own shape is
// painted, blended onto the background colour.
//
// What travels is kept small without changing a single resulting pixel. Only the raster's ink
// (where it is not fully transparent) is blended and written: elsewhere the result would be the
// window's own pixel. The opaque body needs no window pixels and holds one colour a row, so it is
// not written as an image but filled, a run of equal rows at a time; only the ring around it goes
// out as image strips. Under a large body nothing is read back: the ring comes back in four
// strips instead of one rectangle. Reading less also keeps a redraw from having Xlib allocate
// (and the kernel fault in) a megabyte per large box. The image words are read directly when
// they are 32-bit LSBFirst (any ordinary 24-bit server), through XGetPixel otherwise; the result
// buffer is kept from call to call.
#include "render/paint_soft_box.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <vector>

#include "render/box_cache.h"
#include "render/box_raster.h"
#include "render/copy_gc.h"
#include "render/default_screen.h"
#include "render/pixmap_slots.h"
#include "render/window_canvas.h"
#include "render/word_image.h"
#include "render/x_error_trap.h"

namespace {

// X coordinates and image sizes are 16-bit: a larger raster could not be placed or put.
constexpr int64_t largest_raster_side = 32767;

std::vector<uint32_t>& result_buffer() {
  static std::vector<uint32_t>& buffer = *new std::vector<uint32_t>;
  return buffer;
}

// What lies under a box's ring, as the record gives it; kept from call to call as well.
std::vector<uint32_t>& under_buffer() {
  static std::vector<uint32_t>& buffer = *new std::vector<uint32_t>;
  return buffer;
}

// A rectangle in drawable coordinates, right and bottom exclusive.
struct Rect {
  int64_t left = 0, top = 0, right = 0, bottom = 0;

  bool empty() const { return left >= right || top >= bottom; }
  int64_t width() const { return right - left; }
  int64_t height() const { return bottom - top; }
  int64_t area() const { return empty() ? 0 : width() * height(); }
  Rect meet(const Rect& o) const {
    return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
            std::min(bottom, o.bottom)};
  }
  // The smallest rectangle holding both.
  Rect join(const Rect& o) const {
    if (empty()) return o;
    if (o.empty()) return *this;
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
            std::max(bottom, o.bottom)};
  }
};

// Where the raster lies on the drawable: its pixel (0, 0) at (x, y).
struct Placement {
  const CachedBoxRaster& raster;
  int64_t x, y;

  Rect of(const RasterArea& a) const { return {x + a.left, y + a.top, x + a.right, y + a.bottom}; }
  uint32_t at(int64_t drawable_x, int64_t drawable_y) const {
    return raster.pixel(static_cast<int32_t>(drawable_x - x), static_cast<int32_t>(drawable_y - y));
  }
};

// Part of the result buffer: `area` of the drawable, area.width() words a row.
struct Result {
  uint32_t* words;
  Rect area;

  uint32_t* at(int64_t drawable_x, int64_t drawable_y) const {
    return words + static_cast<size_t>(drawable_y - area.top) * area.width() +
           static_cast<size_t>(drawable_x - area.left);
  }
};

uint32_t load_lsb_first(const unsigned char* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

// Raster pixel s (alpha 1..254) over window pixel b, channel by channel with integer division.
uint32_t blend(uint32_t s, uint32_t alpha, uint32_t b) {
  const uint32_t rest = 255 - alpha;
  const uint32_t red = (((s >> 16) & 0xFF) * alpha + ((b >> 16) & 0xFF) * rest) / 255;
  const uint32_t green = (((s >> 8) & 0xFF) * alpha + ((b >> 8) & 0xFF) * rest) / 255;
  const uint32_t blue = ((s & 0xFF) * alpha + (b & 0xFF) * rest) / 255;
  return red << 16 | green << 8 | blue;
}

uint32_t composite_pixel(uint32_t s, uint32_t b) {
  const uint32_t alpha = s >> 24;
  if (alpha == 255) return s & 0xFFFFFF;
  if (alpha == 0) return b & 0xFFFFFF;
  return blend(s, alpha, b);
}

// Composites the raster over `image`, the read-back pixels of `read`, into the result where
// the two meet.
template <bool direct>
void composite_part(const Placement& raster, const Rect& read, XImage* image,
                    const Result& result) {
  const Rect part = read.meet(result.area);
  if (part.empty()) return;
  for (int64_t y = part.top; y < part.bottom; ++y) {
    uint32_t* target = result.at(part.left, y);
    const int row = static_cast<int>(y - read.top);
    const int first = static_cast<int>(part.left - read.left);
    const auto* under = reinterpret_cast<const unsigned char*>(image->data) +
                        static_cast<size_t>(row) * image->bytes_per_line;
    for (int column = 0; column < static_cast<int>(part.width()); ++column) {
      const uint32_t s = raster.at(part.left + column, y);
      if ((s >> 24) == 255) {
        target[column] = s & 0xFFFFFF;
        continue;
      }
      const uint32_t b = direct ? load_lsb_first(under + 4 * (first + column))
                                : static_cast<uint32_t>(XGetPixel(image, first + column, row));
      target[column] = composite_pixel(s, b);
    }
  }
}

// Up to four rectangles: `area` less `hole`, as the strips above, below, left and right of it.
struct Strips {
  std::array<Rect, 4> rects;
  int count = 0;
  const Rect* begin() const { return rects.data(); }
  const Rect* end() const { return rects.data() + count; }
};

Strips strips_around(const Rect& area, const Rect& hole) {
  Strips out;
  if (hole.empty()) {
    out.rects[out.count++] = area;
    return out;
  }
  const Rect strips[] = {{area.left, area.top, area.right, hole.top},
                         {area.left, hole.bottom, area.right, area.bottom},
                         {area.left, hole.top, hole.left, hole.bottom},
                         {hole.right, hole.top, area.right, hole.bottom}};
  for (const Rect& strip : strips)
    if (!strip.empty()) out.rects[out.count++] = strip;
  return out;
}

// Each read is a round trip: three more only pay off when they spare tens of kilobytes, as
// under the body of a text view or of a wide entry, not under a short one's.
constexpr int64_t body_worth_not_reading = 8192;  // pixels

// Where drawing goes: `drawable`, whose pixel (0, 0) stands for the window's (x, y). The window
// itself, or a pixmap holding one box.
struct Target {
  Drawable drawable;
  int64_t x = 0, y = 0;
};

// Calls `run`(top, bottom, colour) for each run of body rows of one colour.
template <typename Run>
void body_runs(const Placement& raster, const Rect& body, Run run) {
  int64_t run_top = body.top;
  const auto colour = [&](int64_t y) { return raster.at(body.left, y) & 0xFFFFFF; };
  for (int64_t y = body.top + 1; y <= body.bottom; ++y) {
    if (y < body.bottom && colour(y) == colour(run_top)) continue;
    run(run_top, y, colour(run_top));
    run_top = y;
  }
}

// Fills the body row by row in the raster's colours, one rectangle for each run of rows of the
// same colour. The GC's foreground is given back afterwards, as an image put would leave it.
void fill_body(Display* display, const Target& target, GC gc, const Placement& raster,
               const Rect& body) {
  XGCValues saved{};
  XGetGCValues(display, gc, GCForeground, &saved);  // Xlib's own copy: no round trip
  body_runs(raster, body, [&](int64_t top, int64_t bottom, uint32_t colour) {
    XSetForeground(display, gc, colour);
    XFillRectangle(display, target.drawable, gc, static_cast<int>(body.left - target.x),
                   static_cast<int>(top - target.y), static_cast<unsigned>(body.width()),
                   static_cast<unsigned>(bottom - top));
  });
  XSetForeground(display, gc, saved.foreground);
}

void record_body(WindowCanvas* canvas, const Placement& raster, const Rect& body) {
  if (canvas == nullptr) return;
  body_runs(raster, body, [&](int64_t top, int64_t bottom, uint32_t colour) {
    canvas_fill(*canvas, body.left, top, body.width(), bottom - top, colour);
  });
}

// Puts `areas` of the window from 0x00RRGGBB words laid out as `layout` (its width words a
// row). False when no 32-bit image can be made over the words.
bool put_words(Display* display, const Target& target, GC gc, uint32_t* words, const Rect& layout,
               const Strips& areas) {
  if (areas.count == 0) return true;
  XImage* image = word_image(display, words, static_cast<int>(layout.width()),
                             static_cast<int>(layout.height()));
  if (image == nullptr) return false;
  for (const Rect& area : areas)
    XPutImage(display, target.drawable, gc, image, static_cast<int>(area.left - layout.left),
              static_cast<int>(area.top - layout.top), static_cast<int>(area.left - target.x),
              static_cast<int>(area.top - target.y), static_cast<unsigned>(area.width()),
              static_cast<unsigned>(area.height()));
  free_word_image(image);
  return true;
}

// The drawable's rectangle, asked of the server; false when it cannot tell or when its depth is
// not the screen's (an image of the screen's depth put there would be an X error).
bool drawable_area(Display* display, Drawable drawable, Rect& area) {
  XErrorTrap trap(display);
  Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border_width = 0, depth = 0;
  if (!XGetGeometry(display, drawable, &root, &x, &y, &width, &height, &border_width, &depth) ||
      trap.errors() > 0)
    return false;
  if (static_cast<int>(depth) != DefaultDepth(display, DefaultScreen(display))) return false;
  area = {0, 0, width, height};
  return true;
}

// Composites the raster over `under`, the recorded pixels of the result's area laid out as the
// result, into `result`. Returns the smallest rectangle holding the pixels the record does not
// know and the raster does not cover: those are left for the read-back.
Rect composite_recorded(const Placement& raster, const uint32_t* under, const Result& result) {
  Rect unknown;
  const Rect& area = result.area;
  for (int64_t y = area.top; y < area.bottom; ++y) {
    uint32_t* target = result.at(area.left, y);
    const uint32_t* below = under + (target - result.words);
    int64_t first = -1, last = -1;
    for (int64_t column = 0; column < area.width(); ++column) {
      const uint32_t s = raster.at(area.left + column, y);
      if ((s >> 24) == 255) {
        target[column] = s & 0xFFFFFF;
        continue;
      }
      const uint32_t b = below[column];
      if (b & unknown_pixel) {
        if (first < 0) first = column;
        last = column;
        continue;
      }
      target[column] = composite_pixel(s, b);
    }
    if (first >= 0) unknown = unknown.join({area.left + first, y, area.left + last + 1, y + 1});
  }
  return unknown;
}

// The last blends of the window's boxes. A redraw mostly paints the same box over the same
// pixels as the one before (a keystroke changes text drawn after the boxes), and then the blend
// is the one from last time: it is kept in a pixmap on the server as well, and the box is one
// copy from there instead of an image of its ring and a fill for each run of its body's rows.
struct BlendMemo {
  Display* display = nullptr;
  Window window = 0;
  BoxSpec spec;
  int x0 = 0, y0 = 0;
  int64_t visible_width = 0, visible_height = 0;
  std::vector<uint32_t> under;   // the recorded pixels under the ring
  std::vector<uint32_t> result;  // and the ring blended over them
  Pixmap pixmap = 0;             // the box's ink, body and ring; 0: none yet
  int64_t pixmap_width = 0, pixmap_height = 0;
  bool pixmap_current = false;   // holds `result`
};

constexpr size_t blend_memo_slots = 32;  // the window has eight soft boxes

PixmapSlots<BlendMemo>& blend_memos() {
  static PixmapSlots<BlendMemo>& memos = *new PixmapSlots<BlendMemo>;
  return memos;
}

// One memo a place on the window: a box drawn there in another look (a button pressed) takes
// the place over, so the memos and their pixmaps stay as many as the window has boxes.
BlendMemo* find_blend_memo(Display* display, Window window, int x0, int y0) {
  for (BlendMemo& memo : blend_memos().slots)
    if (memo.x0 == x0 && memo.y0 == y0 && memo.window == window && memo.display == display)
      return &memo;
  return nullptr;
}

BlendMemo& new_blend_memo(Display* display) {
  BlendMemo& memo = blend_memos().take(display, blend_memo_slots);
  memo.pixmap_current = false;
  return memo;
}

struct Blend {
  Rect unknown;                // pixels the record does not know; the results are not complete
  BlendMemo* memo = nullptr;   // when they are: where they are kept
  bool reused = false;         // and they are the memo's from an earlier call
};

// Fills the results from the record of the canvas, from the memo when nothing under the ring
// changed.
Blend blend_over_record(Display* display, Window window, const Placement& placed,
                        const WindowCanvas& canvas, const BoxSpec& spec, int x0, int y0,
                        const Rect& visible, const Strips& puts,
                        const std::array<Result, 4>& results, size_t words) {
  if (puts.count == 0) return {};
  std::vector<uint32_t>& under = under_buffer();
  under.resize(words);
  for (int i = 0; i < puts.count; ++i) {
    const Rect& strip = puts.rects[i];
    canvas_read(canvas, strip.left, strip.top, strip.width(), strip.height(),
                under.data() + (results[i].words - results[0].words));
  }
  BlendMemo* memo = find_blend_memo(display, window, x0, y0);
  if (memo != nullptr && memo->spec == spec && memo->visible_width == visible.width() &&
      memo->visible_height == visible.height() && memo->under == under) {
    std::copy(memo->result.begin(), memo->result.end(), results[0].words);
    return {Rect{}, memo, true};
  }
  Rect unknown;
  for (int i = 0; i < puts.count; ++i)
    unknown = unknown.join(
        composite_recorded(placed, under.data() + (results[i].words - results[0].words), results[i]));
  if (!unknown.empty()) return {unknown, nullptr, false};
  if (memo == nullptr) {
    memo = &new_blend_memo(display);
    memo->display = display;
    memo->window = window;
    memo->x0 = x0;
    memo->y0 = y0;
  }
  memo->spec = spec;
  memo->visible_width = visible.width();
  memo->visible_height = visible.height();
  memo->under.assign(under.begin(), under.end());
  memo->result.assign(results[0].words, results[0].words + words);
  memo->pixmap_current = false;
  return {Rect{}, memo, false};
}

// Paints a fully known box through its memo's pixmap: into the pixmap first when its blend is
// new, then one copy into the window.
bool paint_through_memo(Display* display, Window window, GC gc, BlendMemo& memo,
                        const Placement& placed, const Rect& ink, const Rect& body,
                        const Strips& puts, const std::array<Result, 4>& results) {
  if (!memo.pixmap_current) {
    if (memo.pixmap != 0 && (memo.pixmap_width != ink.width() || memo.pixmap_height != ink.height())) {
      XFreePixmap(display, memo.pixmap);
      memo.pixmap = 0;
    }
    if (memo.pixmap == 0) {
      memo.pixmap = XCreatePixmap(display, window, static_cast<unsigned>(ink.width()),
                                  static_cast<unsigned>(ink.height()),
                                  static_cast<unsigned>(DefaultDepth(display, DefaultScreen(display))));
      memo.pixmap_width = ink.width();
      memo.pixmap_height = ink.height();
    }
    const Target pixmap{memo.pixmap, ink.left, ink.top};
    for (int i = 0; i < puts.count; ++i) {
      Strips one;
      one.rects[one.count++] = puts.rects[i];
      if (!put_words(display, pixmap, gc, results[i].words, puts.rects[i], one)) return false;
    }
    if (!body.empty()) fill_body(display, pixmap, gc, placed, body);
    memo.pixmap_current = true;
  }
  XCopyArea(display, memo.pixmap, window, copy_gc(display, window), 0, 0,
            static_cast<unsigned>(ink.width()), static_cast<unsigned>(ink.height()),
            static_cast<int>(ink.left), static_cast<int>(ink.top));
  return true;
}

// Reads `unknown` of the drawable back and composites the raster over it into the results.
// False when the server refuses (a window not viewable, or not wholly on the screen).
bool read_under(Display* display, Drawable drawable, const Placement& placed, const Rect& unknown,
                const Rect& body, const Strips& puts, const std::array<Result, 4>& results) {
  const Rect hole = body.meet(unknown);
  const Strips reads = strips_around(unknown, hole.area() >= body_worth_not_reading ? hole : Rect{});
  std::array<XImage*, 4> under{};
  bool readable = true;
  {
    XErrorTrap trap(display);
    for (int i = 0; i < reads.count && readable; ++i) {
      const Rect& part = reads.rects[i];
      under[i] = XGetImage(display, drawable, static_cast<int>(part.left),
                           static_cast<int>(part.top), static_cast<unsigned>(part.width()),
                           static_cast<unsigned>(part.height()), AllPlanes, ZPixmap);
      readable = under[i] != nullptr;
    }
  }
  for (int i = 0; i < reads.count; ++i) {
    XImage* image = under[i];
    if (image == nullptr) continue;
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
    for (int j = 0; readable && j < puts.count; ++j) {
      if (direct)
        composite_part<true>(placed, reads.rects[i], image, results[j]);
      else
        composite_part<false>(placed, reads.rects[i], image, results[j]);
    }
    XDestroyImage(image);
  }
  return readable;
}

// Records what was put.
void note_words(WindowCanvas& canvas, const Result& result, const Strips& areas) {
  for (const Rect& area : areas)
    canvas_put(canvas, area.left, area.top, area.width(), area.height(),
               result.at(area.left, area.top), static_cast<size_t>(result.area.width()));
}

// The columns of box row `y` that the box itself covers, as [first, width - first): its shape
// is symmetric, and a row's covered pixels lie together. `first` is width when none is.
int32_t first_covered_column(const BoxSpec& spec, int32_t y) {
  for (int32_t x = 0; x < (spec.width + 1) / 2; ++x)
    if (rounded_box_distance(spec.width, spec.height, spec.radius, x, y) < 0.5) return x;
  return spec.width;
}

// Where the pixels under the box cannot be known: paints there only the box's own shape, blended
// onto the background colour, and leaves its shadow out: the neighbours' pixels the shadow
// would have darkened stay as they are rather than being painted over in the background colour.
bool put_own_shape(Display* display, Drawable drawable, GC gc, const BoxSpec& spec,
                   const Placement& placed, const Rect& unknown, WindowCanvas* canvas) {
  BoxRaster opaque = raster_box_opaque(spec);
  const Rect layout = placed.of(opaque.ink);
  const int64_t box_left = placed.x + opaque.margin, box_top = placed.y + opaque.margin;
  // Rows of the box that cover the same columns go out as one rectangle.
  Rect run;
  const auto flush = [&]() {
    if (run.empty()) return true;
    Strips one;
    one.rects[one.count++] = run;
    if (!put_words(display, {drawable}, gc, opaque.pixels.data(), layout, one)) return false;
    if (canvas != nullptr)
      note_words(*canvas, {opaque.pixels.data() + static_cast<size_t>(run.top - layout.top) *
                                                       static_cast<size_t>(layout.width()),
                           {layout.left, run.top, layout.right, run.bottom}},
                 one);
    run = Rect{};
    return true;
  };
  const int64_t top = std::max(unknown.top, box_top);
  const int64_t bottom = std::min(unknown.bottom, box_top + spec.height);
  for (int64_t y = top; y < bottom; ++y) {
    const int32_t first = first_covered_column(spec, static_cast<int32_t>(y - box_top));
    const Rect row = Rect{box_left + first, y, box_left + spec.width - first, y + 1}.meet(unknown);
    if (!run.empty() && row.left == run.left && row.right == run.right && y == run.bottom) {
      run.bottom = y + 1;
      continue;
    }
    if (!flush()) return false;
    if (!row.empty()) run = row;
  }
  return flush();
}

}  // namespace

void forget_soft_box_blends(Display* display) { blend_memos().forget(display); }

void release_soft_box_buffers(Display* display) {
  forget_soft_box_blends(display);
  std::vector<uint32_t>().swap(result_buffer());
  std::vector<uint32_t>().swap(under_buffer());
  decltype(box_cache().rasters)().swap(box_cache().rasters);
}

bool paint_soft_box(Display* display, Drawable drawable, GC gc, int x0, int y0, int x1, int y1,
                    int32_t radius, const Rgb& top, const Rgb& bottom, const Rgb& border,
                    double shadow_factor, std::optional<Rgb> background) {
  const int64_t width = int64_t{x1} - x0, height = int64_t{y1} - y0;
  if (width <= 2 || height <= 2) return false;
  if (!soft_box_screen(display)) return false;
  if (width > largest_raster_side || height > largest_raster_side) return false;

  const BoxSpec spec = box_spec_for(static_cast<int32_t>(width), static_cast<int32_t>(height),
                                    radius, top, bottom, border, shadow_factor, background);
  const int32_t margin = box_raster_margin(spec);
  if (int64_t{spec.width} + 2 * margin > largest_raster_side ||
      int64_t{spec.height} + 2 * margin > largest_raster_side)
    return false;

  const CachedBoxRaster& raster = cached_box_raster(spec);
  if (raster.empty()) return false;
  const Placement placed{raster, int64_t{x0} - margin, int64_t{y0} - margin};

  Rect visible;  // the drawable
  WindowCanvas* const canvas = canvas_of(drawable);
  if (canvas != nullptr) {
    if (canvas->depth != DefaultDepth(display, DefaultScreen(display))) return false;
    // No more of the window than its screen holds is ever drawn (default_screen.h).
    int32_t width = canvas->width, height = canvas->height;
    limit_to_screen(display, width, height);
    visible = {0, 0, width, height};
  } else if (!drawable_area(display, drawable, visible)) {
    return false;
  }
  const Rect ink = placed.of(raster.ink).meet(visible);  // what the box changes
  if (ink.empty()) return true;                          // nothing of the box shows
  const Rect body = placed.of(raster.body).meet(ink);    // the part of that which is opaque

  // Only the ring around the body goes out as images: the buffer holds each of its strips in
  // turn, each laid out on its own, and nothing under the body.
  const Strips puts = strips_around(ink, body);
  size_t words = 0;
  for (const Rect& strip : puts) words += static_cast<size_t>(strip.area());
  std::vector<uint32_t>& buffer = result_buffer();
  if (buffer.size() < words) buffer.resize(words);
  std::array<Result, 4> results{};
  size_t offset = 0;
  for (int i = 0; i < puts.count; ++i) {
    results[i] = {buffer.data() + offset, puts.rects[i]};
    offset += static_cast<size_t>(puts.rects[i].area());
  }

  // What lies under the box comes from the program's own record of the window where it has one;
  // only the pixels it does not know are read back.
  Rect unknown = ink;
  if (canvas != nullptr && canvas->keeps_pixels()) {
    const Blend blend = blend_over_record(display, drawable, placed, *canvas, spec, x0, y0,
                                          visible, puts, results, words);
    unknown = blend.unknown;
    if (blend.memo != nullptr) {
      if (!paint_through_memo(display, drawable, gc, *blend.memo, placed, ink, body, puts, results))
        return false;
      for (int i = 0; i < puts.count; ++i) note_words(*canvas, results[i], strips_around(puts.rects[i], Rect{}));
      record_body(canvas, placed, body);
      return true;
    }
  }
  if (!unknown.empty() && read_under(display, drawable, placed, unknown, body, puts, results))
    unknown = Rect{};

  for (int i = 0; i < puts.count; ++i) {
    // Unread pixels are left as they are, but for the box's own shape below.
    const Rect& strip = puts.rects[i];
    const Strips known = strips_around(strip, strip.meet(unknown));
    if (!put_words(display, {drawable}, gc, results[i].words, strip, known)) return false;
    if (canvas != nullptr) note_words(*canvas, results[i], known);
  }
  if (!unknown.empty() && !put_own_shape(display, drawable, gc, spec, placed, unknown, canvas))
    return false;
  if (!body.empty()) {
    fill_body(display, {drawable}, gc, placed, body);
    record_body(canvas, placed, body);
  }
  return true;
}
