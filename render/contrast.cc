#include "render/contrast.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "render/rounding.h"

namespace {

double linear_channel(int32_t value) {
  const double c = std::clamp(value, 0, 255) / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// How near a mix comes to the aims: 1 or more when it reaches them. The ratios are taken on
// their logarithms, since they multiply along the way from face to text; where the aims cannot
// all be reached the best mix then shares out what there is instead of staying on the face.
double closeness(Rgb mix, Rgb face, Rgb text) {
  return std::min({std::log(contrast_ratio(mix, face)) / std::log(derived_selection_face_contrast),
                   std::log(contrast_ratio(mix, text)) / std::log(selection_text_contrast),
                   channel_change(mix, face) / derived_selection_channel_change});
}

constexpr int mix_steps = 100;  // a mix is tried at every whole per cent

// A derived colour aims this much above the figure it must reach, so that rounding and the face's
// gradient cannot take it below.
constexpr double derived_margin = 1.02;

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

double channel_change(Rgb a, Rgb b) {
  return (std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue)) / 3.0;
}

Rgb visible_selection_rgb(Rgb wanted, Rgb face, Rgb text, Rgb tint) {
  if (contrast_ratio(wanted, face) >= selection_face_contrast &&
      contrast_ratio(wanted, text) >= selection_text_contrast &&
      channel_change(wanted, face) >= selection_channel_change)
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

double contrast_on(Rgb colour, const FaceColours& face) {
  return std::min(contrast_ratio(colour, face.top), contrast_ratio(colour, face.bottom));
}

Rgb readable_text_rgb(Rgb text, const FaceColours& face, double ratio, double aim) {
  if (contrast_on(text, face) >= ratio) return text;
  const double wanted = std::max(aim, ratio * derived_margin);
  const Rgb black{0, 0, 0}, white{255, 255, 255};
  // The nearer of the two ways: the one that gets there in fewer steps.
  for (int step = 1; step <= mix_steps; ++step)
    for (Rgb towards : {black, white}) {
      const Rgb mix = mix_rgb(text, towards, static_cast<double>(step) / mix_steps);
      if (contrast_on(mix, face) >= wanted) return mix;
    }
  return contrast_on(black, face) >= contrast_on(white, face) ? black : white;
}

double visible_fill_share(Rgb line, const FaceColours& face, double least) {
  const auto enough = [&](double share) {
    return channel_change(mix_rgb(face.top, line, share), face.top) >= chart_fill_channel_change &&
           channel_change(mix_rgb(face.bottom, line, share), face.bottom) >=
               chart_fill_channel_change;
  };
  constexpr double most = 0.5;
  if (enough(least)) return least;
  for (int percent = static_cast<int>(std::ceil(least * 100)); percent <= most * 100; ++percent)
    if (enough(percent / 100.0)) return percent / 100.0;
  return most;
}

Rgb readable_placeholder_rgb(Rgb hint, Rgb text, const FaceColours& face) {
  if (contrast_on(hint, face) >= placeholder_contrast &&
      contrast_ratio(hint, text) >= placeholder_apart)
    return hint;
  // From the text towards the face, while the mix keeps its contrast with the face and is not
  // yet nearer the face than the text.
  const Rgb middle_face = mix_rgb(face.top, face.bottom, 0.5);
  Rgb best = text;
  for (int step = 1; step < mix_steps; ++step) {
    const Rgb mix = mix_rgb(text, middle_face, static_cast<double>(step) / mix_steps);
    if (contrast_on(mix, face) < placeholder_contrast * derived_margin) break;
    if (contrast_on(mix, face) < contrast_ratio(mix, text)) break;
    best = mix;
  }
  return best;
}
