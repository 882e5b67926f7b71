/*
 * Turns due times into poll time-outs without keeping state. choose_wait picks a relative wait,
 * wait_deadline pins it to the clock, and remaining_seconds and poll_timeout_ms convert what is
 * left into milliseconds.
 */
#include "frame/worker_schedule.h"

#include <algorithm>
#include <climits>

namespace {

// The longest wait a poll time-out in milliseconds can express.
constexpr double poll_cap_seconds = 2147483.0;

}  // namespace

double sample_period(double interval) { return std::max(interval, shortest_sample_period); }

double elapsed_seconds(const timespec& start, const timespec& now) {
  const long long ns = (static_cast<long long>(now.tv_sec) - start.tv_sec) * 1000000000LL +
                       (static_cast<long long>(now.tv_nsec) - start.tv_nsec);
  return static_cast<double>(ns / 1000000) / 1000.0;
}

double next_due_after_sample(double next_due, double elapsed, double period) {
  next_due += period;
  // With period 1 and next_due 5, a sample at 5.2 gives 6, one at 6.5 gives 7.5.
  if (elapsed >= next_due) next_due = elapsed + period;
  return next_due;
}

double choose_wait(bool screenshot_pending, bool logging, double next_due, double elapsed) {
  double wait = idle_wait;
  if (screenshot_pending && logging) {
    // The nearer event wins: next_due 5 at elapsed 0.5 waits 1.5 for the screenshot.
    if (next_due >= screenshot_delay)
      wait = screenshot_delay - elapsed;
    else if (next_due >= 0)
      wait = next_due - elapsed;
  } else if (screenshot_pending) {
    wait = screenshot_delay - elapsed;
  } else if (logging && next_due >= 0) {
    wait = next_due - elapsed;
  }
  return std::min(wait, idle_wait);
}

timespec wait_deadline(const timespec& now, double wait) {
  wait = std::clamp(wait, 0.0, idle_wait);
  const long whole = static_cast<long>(wait);
  timespec deadline = now;
  deadline.tv_sec += whole;
  deadline.tv_nsec += static_cast<long>((wait - static_cast<double>(whole)) * 1e9);
  // One carry is enough, as both parts are below a second: 0.7 + 0.6 carries 1 and leaves 0.3.
  if (deadline.tv_nsec > 999999999) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000;
  }
  return deadline;
}

double remaining_seconds(const timespec& deadline, const timespec& now) {
  return static_cast<double>(deadline.tv_nsec - now.tv_nsec) / 1e9 +
         static_cast<double>(deadline.tv_sec - now.tv_sec);
}

int poll_timeout_ms(double remaining) {
  // Tested before the cast, since converting a double beyond int's range is undefined.
  if (remaining > poll_cap_seconds) return INT_MAX;
  return static_cast<int>(remaining * 1000.0) + 1;
}
