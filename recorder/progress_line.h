// The live progress line of a console recording: one line on a terminal, rewritten in place
// after each sample and erased again when the recording ends, so the terminal is left as if it
// had never been there. Nothing at all is written unless the descriptor is a terminal (not a
// pipe, a file or /dev/null) and the user did not ask for --quiet.
//
//   ProgressLine progress;
//   progress.begin(STDERR_FILENO, quiet);
//   ... progress.update(figures) after every sample ...
//   progress.clear();  // before the report, on an interrupt, on every error path
#pragma once

#include <signal.h>

#include <cstdint>

#include "recorder/progress_text.h"

// Rewrites come at most this often, however short the sampling interval.
constexpr int64_t progress_redraw_nanoseconds = 100'000'000;

struct ProgressLine {
  int fd = -1;
  bool active = false;              // a terminal that can take the line, and not --quiet
  bool utf8_blocks = false;         // block characters, else the ASCII ramp
  volatile sig_atomic_t drawn = 0;  // something is on the line that clear() must erase
  bool ever_drawn = false;          // last_draw holds the time of a rewrite
  int64_t last_draw = 0;            // monotonic nanoseconds

  // Decides once whether to draw on `fd`: a terminal other than TERM=dumb, and not quiet.
  void begin(int fd, bool quiet);

  // Rewrites the line with `figures`, in the terminal's current width, unless the last
  // rewrite was less than progress_redraw_nanoseconds ago or the process is in the background.
  void update(const ProgressFigures& figures);

  // Erases the line if one was drawn; otherwise, or when the process is in the background by
  // now, writes nothing. Makes only async-signal-safe calls, so an interrupt handler that ends
  // the process may call it.
  void clear();
};
