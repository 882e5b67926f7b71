#include "app/redraw_window.h"

#include <X11/Xlib.h>

#include "app/window_handles.h"
#include "app/window_layout.h"
#include "render/window_canvas.h"
#include "render/window_snapshot.h"

void redraw_window() {
  WindowCanvas* canvas = canvas_of(main_window);
  XClearWindow(display, main_window);
  if (canvas) canvas_clear(*canvas);
  // Every widget in the layout's order: labels, entries, buttons, the status line, the report
  // view, the summary line.
  for (const WindowWidget& row : window_widgets) {
    if (row.clears_strip) {
      XClearArea(display, main_window, row.x, row.y, static_cast<unsigned>(row.width),
                 static_cast<unsigned>(row.height), False);
      if (canvas)
        canvas_clear_area(*canvas, row.x, row.y, static_cast<unsigned>(row.width),
                          static_cast<unsigned>(row.height));
    }
    draw_widget(row);
  }
  XFlush(display);

  update_window_snapshot(display, main_window);
}
