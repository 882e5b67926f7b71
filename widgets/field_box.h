// The box of a text field (an Entry or a TextView): its face in the field's own colour, and its
// outline, two pixels wide in the focus colour while the field has focus.
#pragma once

#include "frame/rgb.h"
#include "render/draw.h"
#include "widgets/widget_core.h"

void draw_field_box(const WidgetCore& field, const Style& base, Rgb face_rgb, Rgb focus_rgb);
