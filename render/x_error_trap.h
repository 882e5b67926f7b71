// Requests the server may refuse without the program being at fault: XGetImage of a window that
// is not viewable or not wholly on the screen (BadMatch), XGetGeometry of a drawable that has
// just gone. Xlib's default error handler would end the process; while an XErrorTrap lives, the
// errors of requests made on its display are counted instead, and every other error still goes
// to the handler that was installed before. The display is locked meanwhile, so another thread's
// requests cannot fall into the trap.
#pragma once

#include <X11/Xlib.h>

struct XErrorTrap {
  explicit XErrorTrap(Display* display);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // How many errors the requests made so far in the trap's life caused.
  int errors() const;

  Display* display;
  unsigned long first_serial;  // the first request made in the trap's life
  XErrorHandler previous;
};
