#include "app/window_events.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "app/redraw_window.h"
#include "app/window_focus.h"
#include "app/window_handles.h"
#include "app/window_hover.h"
#include "app/window_layout.h"
#include "app/x_connection_faults.h"
#include "render/window_canvas.h"
#include "render/window_snapshot.h"
#include "widgets/entry.h"

namespace {

void handle_key_press(const XKeyEvent& key) {
  char bytes[32];
  KeySym keysym = 0;
  XKeyEvent copy = key;
  const int n = XLookupString(&copy, bytes, sizeof bytes - 1, &keysym, nullptr);
  bytes[n > 0 ? n : 0] = '\0';
  // Tab means nothing to the widgets themselves; it moves the focus between them. Shift+Tab
  // comes as ISO_Left_Tab from most keymaps, as Tab with Shift held from others.
  if (keysym == XK_Tab || keysym == XK_ISO_Left_Tab) {
    focus_next(keysym == XK_ISO_Left_Tab || (key.state & ShiftMask) != 0);
    redraw_window();
    return;
  }
  if (offer_key(keysym, bytes)) redraw_window();
}

void handle_button_press(const XButtonEvent& button) {
  // Focus follows the fixed boxes before any widget sees the press, whichever pointer button:
  // the entry that gets the keys is the one that shows it has them.
  bool focus_moved = false;
  if (Entry* entry = entry_in_focus_box(button.x, button.y)) focus_moved = focus_widget(entry);
  const bool taken = offer_press(button.x, button.y, button.button);
  // A button or the report view that took the press took the focus with it.
  focus_moved = keep_focus_taken_by_press() || focus_moved;
  if (taken || focus_moved) redraw_window();
}

}  // namespace

bool handle_event(const XEvent& event, Atom wm_delete_window) {
  switch (event.type) {
    case DestroyNotify:
      return keep_running_after_destroy(event.xdestroywindow);
    case KeyPress:
      handle_key_press(event.xkey);
      break;
    case ButtonPress:
      handle_button_press(event.xbutton);
      break;
    case ButtonRelease:
      if (offer_release(event.xbutton.x, event.xbutton.y, event.xbutton.button)) redraw_window();
      break;
    case MotionNotify: {
      const bool hover_moved = hover_follows(event);
      if (offer_motion(event.xmotion.x) || hover_moved) redraw_window();
      break;
    }
    case EnterNotify:
    case LeaveNotify:
      if (hover_follows(event)) redraw_window();
      break;
    case Expose: {
      const XExposeEvent& e = event.xexpose;
      if (!restore_exposed(display, e.window, e.x, e.y, e.width, e.height)) redraw_window();
      break;
    }
    case ConfigureNotify:
      note_window_structure(event);  // the size, known without asking
      // The Expose that follows a new size draws the widgets in their new places.
      fit_widgets_to_window(event.xconfigure.width, event.xconfigure.height);
      break;
    case MapNotify:
    case UnmapNotify:
      note_window_structure(event);  // the map state, known without asking
      break;
    case VisibilityNotify:
      note_window_visibility(event.xvisibility);
      break;
    case ClientMessage:
      // Only the first data word is looked at, as window managers agree on it.
      if (static_cast<Atom>(event.xclient.data.l[0]) == wm_delete_window) return false;
      break;
    default:
      break;
  }
  return true;
}
