#include "app/redraw_window.h"

#include <X11/Xlib.h>

#include "app/window_handles.h"
#include "app/window_layout.h"
#include "render/frame_buffer.h"
#include "render/window_snapshot.h"
#include "widgets/widget_core.h"

void redraw_window() {
  // The frame is drawn off-screen from a cleared pixmap and shown in one copy, so nothing ever
  // sees it half drawn.
  const Drawable target = begin_frame(display, main_window, default_gc);
  frame_target = target != main_window ? target : 0;
  // Every widget in the layout's order: labels, entries, buttons, the status line, the report
  // view, the summary line.
  for (const WindowWidget& row : window_widgets) {
    const WidgetCore* widget = widget_of(row);
    if (row.clears_strip && widget != nullptr)
      clear_frame_area(display, target, default_gc, widget->x, widget->y, widget->width(),
                       widget->height());
    draw_widget(row);
  }
  frame_target = 0;
  show_frame(display, main_window);
  XFlush(display);

  update_window_snapshot(display, main_window);
}
