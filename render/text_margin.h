// The margin between a box's side and its text in the rounded look.
#pragma once

#include <cstdint>

// max(2, round(min(40, max(radius_base, font_height)) x text_pad_factor)); 14 for a 13-px font
// under every theme.
int32_t rounded_text_margin(int32_t font_height);
