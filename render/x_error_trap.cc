// One trap at a time, on the GUI thread: the handler finds it through a process-wide pointer.
#include "render/x_error_trap.h"

namespace {

XErrorTrap* active_trap = nullptr;
int trapped_errors = 0;

int trap_error(Display* display, XErrorEvent* error) {
  XErrorTrap* trap = active_trap;
  if (trap != nullptr && display == trap->display && error->serial >= trap->first_serial) {
    ++trapped_errors;
    return 0;
  }
  // An error of an earlier request, or of another connection: not ours to hide.
  return trap != nullptr && trap->previous != nullptr ? trap->previous(display, error) : 0;
}

}  // namespace

XErrorTrap::XErrorTrap(Display* d) : display(d), first_serial(0), previous(nullptr) {
  XLockDisplay(display);
  first_serial = NextRequest(display);
  trapped_errors = 0;
  active_trap = this;
  previous = XSetErrorHandler(trap_error);
}

XErrorTrap::~XErrorTrap() {
  XSetErrorHandler(previous);
  active_trap = nullptr;
  XUnlockDisplay(display);
}

int XErrorTrap::errors() const { return trapped_errors; }
