// The worker runs passes: look at the stop flag, take the screenshot when it is due, write a
// sample when one is due, then wait on wake_pipe until the next deadline on the monotonic clock.
// The arithmetic of the schedule is in worker_schedule; this file is the thread and the ending.
#include "frame/background_worker.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

#include "frame/event_log.h"
#include "frame/png_writer.h"
#include "frame/process_end_decision.h"
#include "frame/process_counts.h"
#include "frame/screenshot_capture.h"
#include "frame/worker_schedule.h"

std::atomic<int> stop_requested{0};
std::atomic<void (*)()> before_process_end{nullptr};
WakePipe wake_pipe;

namespace {

std::atomic<bool> process_end_claimed{false};
thread_local bool process_end_claimed_here = false;

timespec monotonic_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

void write_sample_row() {
  std::lock_guard<std::mutex> lock(event_log_mutex);
  event_log.append(sample_process_counts(), "sample");
}

// Sleeps up to `wait` seconds; a byte in wake_pipe or a stop signal ends the sleep early.
void wait_for(double wait) {
  const timespec deadline = wait_deadline(monotonic_now(), wait);
  while (!stop_requested.load()) {
    const double remaining = remaining_seconds(deadline, monotonic_now());
    if (remaining <= 0) return;
    pollfd wake{wake_pipe.read_end, POLLIN, 0};
    if (poll(&wake, 1, poll_timeout_ms(remaining)) < 0 && errno == EINTR) continue;
    return;
  }
}

// The standard streams are flushed only when that cannot block: another thread stuck writing to
// a full pipe holds the stream's lock, and the process must end all the same.
void flush_standard_streams() {
  for (FILE* stream : {stdout, stderr}) {
    if (ftrylockfile(stream) != 0) continue;
    fflush_unlocked(stream);
    funlockfile(stream);
  }
}

// Returns the exit status: 0 when the PNG was written, 1 otherwise. The end of the process is
// claimed once the pixels are in hand, before the file is written: from then on the screenshot
// decides the status, and a connection lost meanwhile or afterwards (the server ending, say) finds
// the end taken and cannot turn a complete file into a failure.
int take_screenshot(Display* display, Window window, const CommonOptions& options) {
  std::string error;
  WindowPicture picture;
  XLockDisplay(display);
  const bool captured = capture_window_picture(display, window, 0, 0, picture, error);
  const bool ours = claim_process_end();
  XUnlockDisplay(display);
  // Another thread is ending the process: no file is begun that could not be finished.
  if (!ours) return captured ? 0 : 1;
  if (!captured ||
      !write_png(options.screenshot_path, picture.width, picture.height, picture.rgb, error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 1;
  }
  if (options.verbosity >= 0)
    std::fprintf(stderr, "screenshot written to %s\n", options.screenshot_path.c_str());
  return 0;
}

}  // namespace

bool create_wake_pipe() { return open_wake_pipe(wake_pipe); }

void on_stop_signal(int) {
  // From here on no command is started: the worker is about to end the process.
  mark_process_end();
  stop_requested.store(1);
  notify_wake_pipe(wake_pipe);
}

void install_stop_signal_handlers() {
  signal(SIGTERM, on_stop_signal);
  signal(SIGINT, on_stop_signal);
  // The terminal closed. A SIGHUP ignored from the start (nohup) stays ignored.
  if (signal(SIGHUP, on_stop_signal) == SIG_IGN) signal(SIGHUP, SIG_IGN);
}

int run_background_worker(Display* display, Window window, const CommonOptions& options) {
  const bool screenshot = !options.screenshot_path.empty();
  const bool logging = !options.logging_path.empty();
  const double period = sample_period(options.interval);
  const timespec start = monotonic_now();
  double next_due = 0;
  if (logging) {
    write_sample_row();
    next_due = period;
  }
  while (true) {
    if (stop_requested.load()) return 0;
    const double elapsed = elapsed_seconds(start, monotonic_now());
    if (screenshot && elapsed >= screenshot_delay) return take_screenshot(display, window, options);
    if (logging && elapsed >= next_due) {
      write_sample_row();
      next_due = next_due_after_sample(next_due, elapsed, period);
    }
    const double wait = choose_wait(screenshot, logging, next_due, elapsed);
    if (wait > 0) wait_for(wait);
  }
}

void background_worker(Display* display, Window window, CommonOptions options) {
  end_process(run_background_worker(display, window, options));
}

bool claim_process_end() {
  if (process_end_claimed_here) return true;
  bool expected = false;
  if (!process_end_claimed.compare_exchange_strong(expected, true)) return false;
  process_end_claimed_here = true;
  return true;
}

void release_process_end_claim() {
  process_end_claimed_here = false;
  process_end_claimed = false;
}

void end_process(int status) {
  if (!claim_process_end()) {
    // Another thread is ending the process with its own status.
    while (true) pause();
  }
  // No command starts from now on, and one whose start is under way is in the tree stopped next.
  decide_process_end();
  if (void (*stop_what_was_started)() = before_process_end.load()) stop_what_was_started();
  event_log_shutdown();
  flush_standard_streams();
  _exit(status);
}
