#include "render/contrast.h"

#include <algorithm>
#include <cmath>

#include "render/rounding.h"

namespace {

double linear_channel(int32_t value) {
  const double c = std::clamp(value, 0, 255) / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// How near a mix comes to both aims: 1 or more when it reaches them. Taken on the logarithms,
// since the ratios multiply along the way from face to text; where both cannot be reached the
// best mix then shares out what there is instead of staying on the face.
double closeness(Rgb mix, Rgb face, Rgb text) {
  return std::min(std::log(contrast_ratio(mix, face)) / std::log(derived_selection_face_contrast),
                  std::log(contrast_ratio(mix, text)) / std::log(selection_text_contrast));
}

constexpr int mix_steps = 100;  // a mix is tried at every whole per cent

}  // namespace

double relative_luminance(Rgb colour) {
  return 0.2126 * linear_channel(colour.red) + 0.7152 * linear_channel(colour.green) +
         0.0722 * linear_channel(colour.blue);
}

double contrast_ratio(Rgb a, Rgb b) {
  const double la = relative_luminance(a);
  const double lb = relative_luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgb mix_rgb(Rgb from, Rgb to, double t) {
  auto channel = [t](int32_t a, int32_t b) { return round_half_away(a + (b - a) * t); };
  return {channel(from.red, to.red), channel(from.green, to.green), channel(from.blue, to.blue)};
}

Rgb visible_selection_rgb(Rgb wanted, Rgb face, Rgb text, Rgb tint) {
  if (contrast_ratio(wanted, face) >= selection_face_contrast &&
      contrast_ratio(wanted, text) >= selection_text_contrast)
    return wanted;
  for (Rgb towards : {tint, text})
    for (int step = 1; step <= mix_steps; ++step) {
      const Rgb mix = mix_rgb(face, towards, static_cast<double>(step) / mix_steps);
      if (closeness(mix, face, text) >= 1.0) return mix;
    }
  // Face and text too close for any colour between them to keep apart from both.
  Rgb best = face;
  for (int step = 1; step <= mix_steps; ++step) {
    const Rgb mix = mix_rgb(face, text, static_cast<double>(step) / mix_steps);
    if (closeness(mix, face, text) > closeness(best, face, text)) best = mix;
  }
  return best;
}
