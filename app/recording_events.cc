#include "app/recording_events.h"

#include <X11/keysym.h>

#include "app/redraw_window.h"
#include "app/window_events.h"
#include "app/window_handles.h"
#include "app/window_hover.h"
#include "widgets/button.h"

namespace {

bool presses_record(const XButtonEvent& press) {
  return press.button == 1 && record_button != nullptr && record_button->visible &&
         record_button->sensitive && rounded_hit_test(*record_button, press.x, press.y);
}

}  // namespace

RecordingEvents::RecordingEvents()
    // The main window set up the protocol, so the atom exists already.
    : wm_delete_window(XInternAtom(display, "WM_DELETE_WINDOW", True)) {}

bool RecordingEvents::answer_pending() {
  // XPending reads what the connection holds and says what Xlib has queued; once it answers 0
  // and nothing else touches the connection, new events make the descriptor readable again.
  while (!closing && XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    switch (event.type) {
      case KeyPress:
        if (XLookupKeysym(&event.xkey, 0) == XK_Escape) stop_asked = true;
        break;
      case ButtonPress:
        if (presses_record(event.xbutton)) stop_asked = true;
        break;
      case MotionNotify:
      case EnterNotify:
      case LeaveNotify:
        // The button under the pointer still shows it: Stop lights up as any button would.
        if (hover_follows(event)) redraw_window();
        break;
      case KeyRelease:
      case ButtonRelease:
        break;
      default:
        if (!handle_event(event, wm_delete_window)) {
          XPutBackEvent(display, &event);
          closing = true;
        }
        break;
    }
  }
  return !stop_asked && !closing;
}
