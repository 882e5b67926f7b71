/*
 * Gives a widget its handles and rectangle, picks its drawing target, and tests pointer hits
 * against its outline.
 */
#include "widgets/widget_core.h"

#include <algorithm>

#include "widgets/toolkit_window.h"

WidgetCore::WidgetCore(const char* class_name_, std::string text_, int x_, int y_, int width,
                       int height)
    : display(::display),
      screen(::display ? DefaultScreen(::display) : 0),
      window(main_window),
      gc(default_gc),
      styles(&style_registry),
      x(x_),
      y(y_),
      right(x_ + width),
      bottom(y_ + height),
      class_name(class_name_),
      text(std::move(text_)) {}

Canvas WidgetCore::canvas() const {
  // The target is chosen at each call, so a canvas should not outlive the frame; widgets of other
  // windows are never redirected.
  const Drawable target = frame_target != 0 && window == main_window ? frame_target : window;
  return {display, target, gc, styles};
}

bool rounded_hit_test(const WidgetCore& widget, int px, int py) {
  const bool large = widget.height() >= 90 || widget.width() >= 300;
  const double factor = large ? rounded_style.large_factor : rounded_style.small_factor;
  int r = round_half_away(std::min(40, std::max(0, rounded_style.radius_base)) * factor);
  if (px < widget.x || px > widget.right || py < widget.y || py > widget.bottom) return false;
  // Half the shorter side is the most a corner can take without overlapping its neighbour.
  r = std::min(r, std::min(widget.width(), widget.height()) / 2);
  const int t = std::max(r, 0);
  // In a 100 by 100 widget at the origin with radius 18, (2, 2) is 16 off both ways from (18, 18):
  // 512 exceeds 324, a miss. (6, 6) gives 288, a hit.
  if (rounded_look_active() && r > 0) {
    // Distance to the nearest point of the rectangle shrunk by the radius.
    const long cx = std::clamp(px, widget.x + t, std::max(widget.x + t, widget.right - t));
    const long cy = std::clamp(py, widget.y + t, std::max(widget.y + t, widget.bottom - t));
    const long dx = px - cx;
    const long dy = py - cy;
    if (dx * dx + dy * dy > long(t) * t) return false;
  }
  return true;
}
