// Xlib calls its handlers from inside whichever call met the fault, on the main thread or on the
// worker's (the screenshot). Whoever gets here first claims the end of the process and tells; a
// second thread finds the end claimed and waits in end_process until the first one is done.
#include "app/x_connection_faults.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "app/window_handles.h"
#include "frame/background_worker.h"

namespace {

// Straight to the file descriptor: stderr's lock may be held by a thread that is never coming
// back to it, and the process must end all the same. Nor does it wait long for a reader that has
// stopped reading: a pipe that cannot take the line within a moment does not get it.
void write_line(const char* line) {
  size_t left = std::strlen(line);
  while (left > 0) {
    pollfd room{STDERR_FILENO, POLLOUT, 0};
    if (poll(&room, 1, 200) <= 0 || (room.revents & POLLOUT) == 0) return;
    const ssize_t n = write(STDERR_FILENO, line, left);
    if (n <= 0) return;
    line += n;
    left -= static_cast<size_t>(n);
  }
}

[[noreturn]] void end_with_line(const char* line) {
  if (claim_process_end()) write_line(line);
  end_process(1);
}

[[noreturn]] void end_for_destroyed_window() {
  end_with_line("sparkrec: the window was destroyed\n");
}

}  // namespace

void install_x_connection_fault_handlers() {
  XSetErrorHandler(on_x_error);
  XSetIOErrorHandler(on_x_io_error);
}

bool keep_running_after_destroy(const XDestroyWindowEvent& event) {
  if (event.window == main_window) end_for_destroyed_window();
  return true;
}

int on_x_error(Display* display, XErrorEvent* error) {
  // Requests already on their way when the window went meet it gone, often before its
  // DestroyNotify is taken from the queue.
  if (main_window != 0 && error->resourceid == main_window &&
      (error->error_code == BadWindow || error->error_code == BadDrawable))
    end_for_destroyed_window();
  char name[256] = "";
  XGetErrorText(display, error->error_code, name, sizeof name);
  char line[512];
  std::snprintf(line, sizeof line, "sparkrec: X error: %s (request %d, resource 0x%lx)\n", name,
                error->request_code, error->resourceid);
  end_with_line(line);
}

int on_x_io_error(Display*) { end_with_line("sparkrec: lost the connection to the X display\n"); }
