// One soft rounded box composited over a drawable's own pixels: the box's ARGB raster (from the
// raster cache) is blended with the pixels under it, as the program's copy of its window knows
// them or else as read back, and the result written back. Needs a TrueColor screen of depth 24
// or more with 8-bit channels.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>

#include "frame/rgb.h"

// Paints the box with edges x0, y0, x1, y1, its corner radius (at most half the shorter side),
// a gradient from `top` to `bottom`, the outline band in `border`, and a shadow of
// shadow_factor times the look's shadow opacity. Where the drawable's pixels are neither known
// nor readable, only the box's own shape is painted, blended onto `background` (without one, the
// look's background), and its shadow is left out.
// True when the box counts as drawn (also when it lies wholly outside the drawable); false when
// the caller must draw it another way: a box 2 pixels or less either way, an unsuitable screen,
// a drawable that cannot be asked for its size or depth, or an image that cannot be made.
bool paint_soft_box(Display* display, Drawable drawable, GC gc, int x0, int y0, int x1, int y1,
                    int32_t radius, const Rgb& top, const Rgb& bottom, const Rgb& border,
                    double shadow_factor, std::optional<Rgb> background);

// Frees the pixmaps and GC that keep the main window's recent blends on `display`; before the
// display is closed.
void forget_soft_box_blends(Display* display);

// Frees the blends, the buffers and the box rasters kept for the sizes drawn so far: a window
// whose size changed draws its boxes at other sizes, and what a larger window needed must not
// stay with a smaller one.
void release_soft_box_buffers(Display* display);
