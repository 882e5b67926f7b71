// How a button shows its state beyond its caption and its pressed fill: a slightly lighter face
// while the pointer is over it, and a focus ring while it has the keyboard focus.
#pragma once

#include "frame/rgb.h"
#include "render/draw.h"
#include "widgets/widget_core.h"

// The face under the pointer: `fill` moved towards white by the least share of 5 % steps that
// changes it by hover_channel_change; a face too near white for that is moved as far towards
// `text` instead, so that the change still shows on the light palettes.
constexpr double hover_channel_change = 12.0;
Rgb hover_face_rgb(Rgb fill, Rgb text);

// The focus ring, drawn over the body before the caption. Under the rounded look it follows the
// body's rounded shape three pixels inside its edge, two pixels wide and anti-aliased over the
// body as drawn; elsewhere, and where the body's pixels are not known, it is the plain
// rectangle three pixels inside the edge.
void draw_focus_ring(const WidgetCore& widget, const Style& style, Rgb colour);
constexpr int focus_ring_inset = 3;
