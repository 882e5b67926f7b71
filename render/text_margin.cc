/*
 * Sizes a text margin from the font height; the cap of 40 wins even over a larger radius_base.
 */
#include "render/text_margin.h"

#include <algorithm>

#include "frame/look_settings.h"
#include "render/rounding.h"

int32_t rounded_text_margin(int32_t font_height) {
  int32_t base = std::min(40, std::max(rounded_style.radius_base, font_height));
  return std::max(2, round_half_away(base * rounded_style.text_pad_factor));
}
