// How far apart two colours look, as the contrast ratio of their relative luminances (the sRGB
// formula of WCAG 2): 1 for equal luminance, 21 for black on white. Where a palette's colours
// fall short of these figures the widgets derive, at draw time, the nearest colours that reach
// them: text readable on its face, a placeholder that reads as a hint and not as typed text,
// and a selection highlight that stands out from the face and leaves the text on it readable.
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
// And how much it changes the face's pixels at least, as the mean of the three channels'
// differences (0..255): on a dark face a ratio of 1.4 is a change of some 20, a faint tint.
// Solarized-light's derived highlight, the most visible before this floor, changes them by 31.7.
constexpr double selection_channel_change = 32.0;
// What a derived highlight aims for, with room for the face's gradient.
constexpr double derived_selection_channel_change = 36.0;

// Typed and report text on its face: WCAG's minimum for body text.
constexpr double text_contrast = 4.5;
// A placeholder on its face: readable, as large text and interface parts must be ...
constexpr double placeholder_contrast = 3.0;
// ... and this far from the typed text, so that a hint does not read as something typed.
constexpr double placeholder_apart = 1.5;
// What text derived for a palette that falls short aims for: enough that a placeholder between it
// and the face is both readable and clearly apart from it (3 x 1.6, and a little room).
constexpr double derived_text_contrast = 4.9;

// A chart's line against its panel: WCAG's minimum for the parts of a user interface; a line
// derived for a colour that falls short aims a little higher, for the face's gradient.
constexpr double chart_line_contrast = 3.0;
constexpr double derived_chart_line_contrast = 3.3;
// The fill under a chart's line changes the panel by at least this mean channel change (0..255):
// a tint that shows at a glance, twice what a button under the pointer shows.
constexpr double chart_fill_channel_change = 24.0;

// 0 (black) .. 1 (white).
double relative_luminance(Rgb colour);
// (lighter + 0.05) / (darker + 0.05), from 1 to 21; the order of the arguments does not matter.
double contrast_ratio(Rgb a, Rgb b);
// `from` moved the fraction t (0..1) of the way to `to`, each channel rounded.
Rgb mix_rgb(Rgb from, Rgb to, double t);

// The mean of the three channels' differences, 0..255.
double channel_change(Rgb a, Rgb b);

// `wanted` when it stands out from `face` by selection_face_contrast and selection_channel_change
// and keeps `text` readable by selection_text_contrast. Otherwise the face tinted towards `tint`
// (the focus colour), by the least amount that reaches derived_selection_face_contrast and the
// channel change with the text still readable; failing that, the face moved towards the text
// likewise; and when no mix reaches all three, the mix towards the text that comes closest.
Rgb visible_selection_rgb(Rgb wanted, Rgb face, Rgb text, Rgb tint);

// A face's lightest and darkest colours: under the rounded look the ends of its gradient, else
// its one colour twice. Text anywhere on it has at least its contrast with the worse end.
struct FaceColours {
  Rgb top;
  Rgb bottom;
};
// The lower contrast of `colour` with the two ends.
double contrast_on(Rgb colour, const FaceColours& face);

// `text` when it has `ratio` with the face; else the text moved towards black or white,
// whichever gets there, by the least whole per cent that gives `aim` (at least a little more
// than `ratio`); where neither does, black or white, whichever contrasts more.
Rgb readable_text_rgb(Rgb text, const FaceColours& face, double ratio = text_contrast,
                      double aim = derived_text_contrast);

// The share of `line` that a fill mixed over the face needs to change both its ends by
// chart_fill_channel_change: `least` where that is enough, else the least whole per cent more
// that gets there, at most a half.
double visible_fill_share(Rgb line, const FaceColours& face, double least);

// `hint` when it has placeholder_contrast with the face and placeholder_apart with `text` (the
// typed text's colour as drawn). Otherwise a colour between the text and the face: as far from
// the text as it can be while keeping a little more than placeholder_contrast with the face, and
// no further than the middle, where it is as far from either.
Rgb readable_placeholder_rgb(Rgb hint, Rgb text, const FaceColours& face);
