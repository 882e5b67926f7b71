#include "recorder/progress_line.h"

#include <errno.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "recorder/utf8_locale.h"

static int64_t monotonic_nanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Retries interrupted and partial writes. False when the terminal is gone; a terminal that is
// only full (non-blocking and busy) loses this text but not the line.
static bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Columns the line may use: one less than the terminal's width, since a character in the last
// column makes some terminals wrap at once. 80 when the terminal does not say.
static int line_columns(int fd) {
  winsize size;
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 79;
  return size.ws_col - 1;
}

// A background job must not scribble over the shell's prompt (nor be stopped by SIGTTOU). A
// terminal that is not the controlling one has no foreground group and is always drawn on.
static bool in_background(int fd) {
  const pid_t foreground = tcgetpgrp(fd);
  return foreground > 0 && foreground != getpgrp();
}

void ProgressLine::begin(int descriptor, bool quiet) {
  fd = descriptor;
  drawn = 0;
  ever_drawn = false;
  last_draw = 0;
  const char* term = std::getenv("TERM");
  const bool dumb = term != nullptr && std::strcmp(term, "dumb") == 0;
  active = !quiet && isatty(fd) && !dumb;
  utf8_blocks = active && locale_uses_utf8();
}

void ProgressLine::update(const ProgressFigures& figures) {
  if (!active) return;
  const int64_t now = monotonic_nanoseconds();
  if (ever_drawn && now - last_draw < progress_redraw_nanoseconds) return;
  if (in_background(fd)) return;
  // Back to the line's start, the new text, then erase what a longer old text left behind.
  // Appended: "\r" + a temporary makes g++ 12 warn of an overlapping copy that cannot happen.
  std::string text = "\r";
  text += format_progress_line(figures, line_columns(fd), utf8_blocks);
  text += "\033[K";
  drawn = 1;
  ever_drawn = true;
  last_draw = now;
  if (!write_all(fd, text.data(), text.size())) active = false;  // the terminal is gone
}

void ProgressLine::clear() {
  if (!drawn) return;
  drawn = 0;
  // Put in the background since it drew (Ctrl-Z, bg): the row the cursor is on now is the
  // shell's, and a write could stop the process with SIGTTOU.
  if (in_background(fd)) return;
  static const char erase[] = "\r\033[K";
  write_all(fd, erase, sizeof erase - 1);
}
