/*
 * Derives the gradient and the corner radii from rounded_style at each call and keeps no state of
 * its own.
 */
#include "render/box_look.h"

#include <algorithm>

#include "frame/look_settings.h"
#include "render/rounding.h"

namespace {

// A highlight of 0 leaves the channel alone and 1 gives 255.
int32_t towards_white(int32_t c) {
  return round_half_away(c + (255 - c) * rounded_style.highlight);
}
int32_t towards_black(int32_t c) { return round_half_away(c - c * rounded_style.shade); }

int32_t base_size(int32_t font_size) {
  // The cap is applied last, so 40 wins even over a larger radius_base.
  return std::min(std::max(rounded_style.radius_base, font_size), 40);
}

}  // namespace

BoxGradient box_gradient(const Rgb& fill) {
  return {{towards_white(fill.red), towards_white(fill.green), towards_white(fill.blue)},
          {towards_black(fill.red), towards_black(fill.green), towards_black(fill.blue)}};
}

int32_t face_radius(int32_t width, int32_t height, int32_t font_size) {
  const bool large = height >= 90 || width >= 300;
  const double factor = large ? rounded_style.large_factor : rounded_style.small_factor;
  const int32_t radius = round_half_away(base_size(font_size) * factor);
  return std::max(std::min(radius, std::min(width, height) / 2), 0);
}

int32_t raised_radius(int32_t width, int32_t height, int32_t font_size) {
  // Size does not change the factor here: a button 300 wide still takes small_factor, unlike in
  // face_radius.
  const int32_t radius = round_half_away(base_size(font_size) * rounded_style.small_factor);
  const int32_t half = std::min(width, height) / 2;
  return half >= radius ? radius : std::max(half, 0);
}
