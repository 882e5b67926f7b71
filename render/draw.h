// The widgets' one face onto drawing. A Canvas says where a widget draws: the display, the
// drawable, the GC that every widget shares, and the style registry whose styles and colours it
// uses; it travels into every call instead of display, window and GC. Each call goes through
// render/'s own primitives, so the main window's record of what is drawn on it (window_canvas)
// stays right; the caches and the soft box rasteriser behind them stay private to render/.
//
// With it come the values and pure helpers widgets compute with: Rgb, Style and the registry,
// byte advances, colour contrast, rounding and the look settings.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame/look_settings.h"
#include "frame/rgb.h"
#include "render/byte_advances.h"
#include "render/contrast.h"
#include "render/rounding.h"
#include "render/style.h"
#include "render/style_registry.h"

struct Canvas {
  Display* display;
  Drawable drawable;
  GC gc;                  // shared: each call sets the font, foreground and line width it needs
  StyleRegistry* styles;  // colours are allocated on its display and screen
};

// The pixel of `rgb` on the registry's screen.
unsigned long rgb_pixel(const Canvas& canvas, Rgb rgb);

// Plain shapes in a pixel. A fill of a width or height of 0 or less draws nothing; an outline
// covers width + 1 by height + 1 pixels, as XDrawRectangle does; a line is one pixel wide and
// draws both ends.
void fill_box(const Canvas& canvas, unsigned long pixel, int x, int y, int width, int height);
void outline_box(const Canvas& canvas, unsigned long pixel, int x, int y, int width, int height);
void draw_line(const Canvas& canvas, unsigned long pixel, int x0, int y0, int x1, int y1);

// One line of text with its baseline at `baseline`.
void draw_text_line(const Canvas& canvas, const XFontStruct* font, unsigned long pixel, int x,
                    int baseline, const std::string& text);

// One line of running text cut to `max_width` pixels from x: what fits, and "…" after it when it
// was cut (fit_line in render/elide_text.h).
void draw_fitted_line(const Canvas& canvas, const XFontStruct* font, unsigned long pixel, int x,
                      int baseline, const std::string& text, int max_width);

// A picture of 0x00RRGGBB words, width by height row after row, put at (x, y), with no read-back.
// False, drawing nothing, where the screen's pixels are not of that form (soft_box_screen in
// render/default_screen.h); the caller then draws with the plain shapes. A picture put again
// and again (the chart's plots) names the address that owns it in `kept_for`: the server keeps
// the last one, and the same picture at the same place is then one copy instead of the words
// sent again.
bool put_pixels(const Canvas& canvas, int x, int y, int width, int height,
                const std::vector<uint32_t>& words, const void* kept_for = nullptr);

// A one-line caption centred in the box with edges x0, y0, x1, y1, cut with "..." to the box
// less its side margins; nothing without a font or text.
void draw_centred_text(const Canvas& canvas, const Style& style, int x0, int y0, int x1, int y1,
                       const std::string& text);

// The boxes of the rounded look, soft where it allows, plain otherwise (see rounded_box): the
// face of a field, its outline right after it (thicker when focused), and a button's body.
void fill_rounded_box(const Canvas& canvas, const Style& style, int x0, int y0, int x1, int y1);
void outline_rounded_box(const Canvas& canvas, const Style& style, int x0, int y0, int x1, int y1);
void draw_raised_box(const Canvas& canvas, const Style& style, int x0, int y0, int x1, int y1);

// The colour of each row y0 .. y1 - 1 of the face that fill_rounded_box has just painted for the
// box with these edges: its gradient where it was soft, else its one fill colour. Asked before
// the outline, which closes the box.
std::vector<Rgb> painted_face_rows(const Style& style, int x0, int y0, int x1, int y1);

// The corner radius of a button's body of this size under the rounded look.
int raised_box_radius(const Style& style, int width, int height);
// And of a field's face (fill_rounded_box).
int field_box_radius(const Style& style, int width, int height);

// What has been drawn in the rectangle, as 0x00RRGGBB words a row after another, from the
// program's own record of its main window's frame: no round trip. False, and nothing read, where
// the record does not know every pixel of it (text, lines, another drawable, the plain look).
bool drawn_pixels(const Canvas& canvas, int x, int y, int width, int height,
                  std::vector<uint32_t>& words);

// The lightest and darkest colour a face of `fill` may have: the ends of its gradient under the
// rounded look, else `fill` itself.
FaceColours face_colours(Rgb fill);

// Sends what was drawn to the server.
void flush_drawing(const Canvas& canvas);

// Cuts what is drawn on the canvas to the box (x, y, width, height) while it lives, and leaves
// the shared GC without a clip afterwards, as the other widgets expect.
struct CanvasClip {
  CanvasClip(const Canvas& canvas, int x, int y, int width, int height);
  ~CanvasClip();
  CanvasClip(const CanvasClip&) = delete;
  CanvasClip& operator=(const CanvasClip&) = delete;

 private:
  Display* display;
  GC gc;
};

// Width in pixels of `text` in the style's font; without a font every byte counts 8 pixels.
int text_width(const Style& style, const std::string& text);

// The margin between a box's side and a one-line text in it: 2 in the square look, in the
// rounded look the rounded text margin of the style's font (of height 0 without a font).
int caption_margin(const Style& style);

// The margin between a field's side and its text in the rounded look: the look's radius_base
// (within 0..40) times its text_pad_factor, rounded.
int rounded_field_margin();
