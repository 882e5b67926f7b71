#include "render/redraw_window.h"

#include <X11/Xlib.h>

#include "render/window_snapshot.h"
#include "widgets/label.h"
#include "widgets/window_handles.h"

namespace {

void draw_label(Label* label) {
  if (label) label->draw();
}

}  // namespace

void redraw_window() {
  XClearWindow(display, main_window);
  draw_label(pid_label);
  draw_label(command_label);
  draw_label(interval_label);
  draw_label(samples_label);
  draw_label(hint_label);
  // The entries and then the buttons are drawn here.

  // The status and summary lines sit on strips of their own, cleared before each draw.
  XClearArea(display, main_window, 20, 186, 720, 22, False);
  draw_label(status_label);
  // The report view is drawn here.

  XClearArea(display, main_window, 20, 520, 720, 22, False);
  draw_label(summary_label);
  XFlush(display);

  update_window_snapshot(display, main_window, default_gc);
}
