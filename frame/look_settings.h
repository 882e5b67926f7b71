// The two process-wide look settings: the rounded-look parameters and the render mode. The
// common options write both once at start-up; drawing code only reads them afterwards.
#pragma once

#include <cstdint>

#include "frame/rgb.h"

// Filled by apply_rounded_style when a theme is chosen; until then `enabled` stays false.
struct RoundedStyle {
  bool enabled = false;
  double large_factor = 1.1;     // corner radius factor of large boxes
  double small_factor = 0.5;     // corner radius factor of small boxes and buttons
  double text_pad_factor = 0.9;  // margin between a box's side and its text
  int32_t radius_base = 16;      // smallest size the radius and margin formulas start from
  int32_t soft_border_width = 1;
  int32_t shadow_offset = 6;
  int32_t shadow_blur = 16;
  double shadow_alpha = 0.45;
  double highlight = 0.07;     // top of a gradient moves this far towards white
  double shade = 0.05;         // bottom of a gradient moves this far towards black
  Rgb background{13, 17, 23};  // blend target when window pixels cannot be read
};

extern RoundedStyle rounded_style;

// `enabled`, unless QUILLKIT_ROUNDED is exactly "0" or "off" (read at every call).
bool rounded_look_active();

enum class RenderMode : int { Immediate = 0, Dirty = 1, Retained = 2 };

// "immediate", "dirty", "retained" and "prerender" name a mode; anything else (or null) is
// Retained.
RenderMode render_mode_from_word(const char* word);

// The process-wide mode, taken from QUILLKIT_RENDER_MODE on the first call (thread-safe);
// writes through the reference override it.
RenderMode& render_mode();
