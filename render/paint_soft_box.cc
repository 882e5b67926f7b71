// The soft box's trip to the server and back: one XGetGeometry for the clip, one XGetImage of
// the pixels under the clipped raster, integer blending on the client, one XPutImage of the
// result. When the image comes back as 32-bit LSBFirst words (any ordinary 24-bit server) they
// are read straight from its data; other layouts go through XGetPixel. The result buffer is
// kept from call to call, so a redraw allocates nothing for it once it has reached the size of
// the largest box.
#include "render/paint_soft_box.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <vector>

#include "render/box_cache.h"
#include "render/box_raster.h"
#include "render/look_settings.h"
#include "render/x_error_trap.h"

namespace {

// X coordinates and image sizes are 16-bit: a larger raster could not be placed or put.
constexpr int64_t largest_raster_side = 32767;

// The result words are written in the host's order; the image says so, and Xlib swaps the bytes
// for a server that wants the other order.
constexpr int host_byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;

std::vector<uint32_t>& result_buffer() {
  static std::vector<uint32_t>& buffer = *new std::vector<uint32_t>;
  return buffer;
}

struct Clip {
  int x, y, width, height;  // in the drawable
  int raster_x, raster_y;   // where that rectangle starts in the raster
};

uint32_t load_lsb_first(const unsigned char* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

// Raster pixel s over window pixel b, channel by channel with integer division.
uint32_t blend(uint32_t s, uint32_t alpha, uint32_t b) {
  const uint32_t rest = 255 - alpha;
  const uint32_t red = (((s >> 16) & 0xFF) * alpha + ((b >> 16) & 0xFF) * rest) / 255;
  const uint32_t green = (((s >> 8) & 0xFF) * alpha + ((b >> 8) & 0xFF) * rest) / 255;
  const uint32_t blue = ((s & 0xFF) * alpha + (b & 0xFF) * rest) / 255;
  return red << 16 | green << 8 | blue;
}

// Composites the clipped part of the raster over the read-back image into `out` (clip.width
// words a row).
void composite(const BoxRaster& raster, const Clip& clip, XImage* image, uint32_t* out) {
  const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
  for (int row = 0; row < clip.height; ++row) {
    const uint32_t* source = raster.pixels.data() +
                             static_cast<size_t>(clip.raster_y + row) * raster.width +
                             clip.raster_x;
    const auto* under = reinterpret_cast<const unsigned char*>(image->data) +
                        static_cast<size_t>(row) * image->bytes_per_line;
    uint32_t* target = out + static_cast<size_t>(row) * clip.width;
    for (int column = 0; column < clip.width; ++column) {
      const uint32_t s = source[column];
      const uint32_t alpha = s >> 24;
      if (alpha == 255) {
        target[column] = s & 0xFFFFFF;
        continue;
      }
      const uint32_t b = direct ? load_lsb_first(under + 4 * column)
                                : static_cast<uint32_t>(XGetPixel(image, column, row));
      target[column] = alpha == 0 ? b & 0xFFFFFF : blend(s, alpha, b);
    }
  }
}

// Puts the clipped part of an image of 0x00RRGGBB words (`stride` words a row, `rows` rows)
// into the drawable. False when no 32-bit image can be made over the words.
bool put_words(Display* display, Drawable drawable, GC gc, uint32_t* words, int stride, int rows,
               const Clip& clip) {
  const int screen = DefaultScreen(display);
  XImage* image = XCreateImage(display, DefaultVisual(display, screen),
                               static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, 0,
                               reinterpret_cast<char*>(words), static_cast<unsigned>(stride),
                               static_cast<unsigned>(rows), 32, 0);
  if (image == nullptr) return false;
  const bool usable = image->bits_per_pixel == 32;  // a packed 24-bit format would misread them
  if (usable) {
    image->byte_order = host_byte_order;
    XPutImage(display, drawable, gc, image, clip.raster_x, clip.raster_y, clip.x, clip.y,
              static_cast<unsigned>(clip.width), static_cast<unsigned>(clip.height));
  }
  image->data = nullptr;  // the words are not the image's to free
  XDestroyImage(image);
  return usable;
}

}  // namespace

bool soft_box_screen(Display* display) {
  const int screen = DefaultScreen(display);
  const Visual* visual = DefaultVisual(display, screen);
  return visual->c_class == TrueColor && DefaultDepth(display, screen) >= 24 &&
         visual->red_mask == 0xFF0000 && visual->green_mask == 0x00FF00 &&
         visual->blue_mask == 0x0000FF;
}

bool paint_soft_box(Display* display, Drawable drawable, GC gc, int x0, int y0, int x1, int y1,
                    int32_t radius, const Rgb& top, const Rgb& bottom, const Rgb& border,
                    double shadow_factor, std::optional<Rgb> background) {
  const int64_t width = int64_t{x1} - x0, height = int64_t{y1} - y0;
  if (width <= 2 || height <= 2) return false;
  if (!soft_box_screen(display)) return false;

  if (width > largest_raster_side || height > largest_raster_side) return false;

  BoxSpec spec;
  spec.width = static_cast<int32_t>(width);
  spec.height = static_cast<int32_t>(height);
  spec.radius = std::clamp(radius, 0, std::min(spec.width, spec.height) / 2);
  spec.soft_border_width = rounded_style.soft_border_width;
  spec.shadow_offset = rounded_style.shadow_offset;
  spec.shadow_blur = rounded_style.shadow_blur;
  spec.shadow_alpha = shadow_factor * rounded_style.shadow_alpha;
  spec.top = top;
  spec.bottom = bottom;
  spec.border = border;
  spec.background = background.value_or(rounded_style.background);
  const int32_t margin = box_raster_margin(spec);
  if (int64_t{spec.width} + 2 * margin > largest_raster_side ||
      int64_t{spec.height} + 2 * margin > largest_raster_side)
    return false;

  const BoxRaster& raster = cached_box_raster(spec);
  if (raster.pixels.empty()) return false;

  XImage* under = nullptr;
  Clip clip{};
  {
    XErrorTrap trap(display);
    Window root = 0;
    int drawable_x = 0, drawable_y = 0;
    unsigned drawable_width = 0, drawable_height = 0, border_width = 0, depth = 0;
    if (!XGetGeometry(display, drawable, &root, &drawable_x, &drawable_y, &drawable_width,
                      &drawable_height, &border_width, &depth) ||
        trap.errors() > 0)
      return false;
    // The image is made at the screen's depth; putting it into another depth is an X error.
    if (static_cast<int>(depth) != DefaultDepth(display, DefaultScreen(display))) return false;

    const int64_t left = int64_t{x0} - margin, upper = int64_t{y0} - margin;
    const int64_t clip_left = std::max<int64_t>(left, 0);
    const int64_t clip_top = std::max<int64_t>(upper, 0);
    const int64_t clip_right = std::min<int64_t>(left + raster.width, drawable_width);
    const int64_t clip_bottom = std::min<int64_t>(upper + raster.height, drawable_height);
    if (clip_left >= clip_right || clip_top >= clip_bottom) return true;  // nothing to show
    clip = {static_cast<int>(clip_left),
            static_cast<int>(clip_top),
            static_cast<int>(clip_right - clip_left),
            static_cast<int>(clip_bottom - clip_top),
            static_cast<int>(clip_left - left),
            static_cast<int>(clip_top - upper)};
    under = XGetImage(display, drawable, clip.x, clip.y, static_cast<unsigned>(clip.width),
                      static_cast<unsigned>(clip.height), AllPlanes, ZPixmap);
  }

  if (under == nullptr) {
    // The pixels under the box cannot be read (a window that is not viewable, or not wholly on
    // the screen): blend onto the known background instead.
    BoxRaster opaque = raster_box_opaque(spec);
    return put_words(display, drawable, gc, opaque.pixels.data(), opaque.width, opaque.height,
                     clip);
  }

  std::vector<uint32_t>& buffer = result_buffer();
  const size_t words = static_cast<size_t>(clip.width) * static_cast<size_t>(clip.height);
  if (buffer.size() < words) buffer.resize(words);
  composite(raster, clip, under, buffer.data());
  XDestroyImage(under);
  Clip whole = clip;
  whole.raster_x = 0;
  whole.raster_y = 0;
  return put_words(display, drawable, gc, buffer.data(), clip.width, clip.height, whole);
}
