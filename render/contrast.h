// How far apart two colours look, as the contrast ratio of their relative luminances (the sRGB
// formula of WCAG 2): 1 for equal luminance, 21 for black on white. A selection highlight is
// only useful when it stands out from the face it is drawn on and leaves the text on it
// readable; visible_selection_rgb keeps a palette's colour that does both and derives one that
// does where it does not.
#pragma once

#include "frame/rgb.h"

// A highlight drawn on a face needs at least this ratio to be seen at a glance. Of the built-in
// palettes nord (1.17), monokai, tokyo-night, github-light and both solarized ones (1.00) fall
// short; dracula (1.29) is the lowest that passes.
constexpr double selection_face_contrast = 1.25;
// Text on the highlight: WCAG's minimum for large text and for parts of a user interface.
constexpr double selection_text_contrast = 3.0;
// What a derived highlight aims for against the face, with room above the threshold.
constexpr double derived_selection_face_contrast = 1.4;

// 0 (black) .. 1 (white).
double relative_luminance(Rgb colour);
// (lighter + 0.05) / (darker + 0.05), from 1 to 21; the order of the arguments does not matter.
double contrast_ratio(Rgb a, Rgb b);
// `from` moved the fraction t (0..1) of the way to `to`, each channel rounded.
Rgb mix_rgb(Rgb from, Rgb to, double t);

// `wanted` when it stands out from `face` by selection_face_contrast and keeps `text` readable
// by selection_text_contrast. Otherwise the face tinted towards `tint` (the focus colour), by the
// least amount that reaches derived_selection_face_contrast with the text still readable; failing
// that, the face moved towards the text likewise; and when no mix reaches both, the mix towards
// the text that comes closest to both.
Rgb visible_selection_rgb(Rgb wanted, Rgb face, Rgb text, Rgb tint);
