#include "recorder/sample_clock.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>

#include "recorder/output_watch.h"
#include "recorder/stop_signals.h"

long next_sample_slot(double elapsed, double interval, long last_slot) {
  const long next = last_slot + 1;
  if (!(interval > 0) || !(elapsed > 0)) return next;
  double ahead = std::floor(elapsed / interval) + 1;
  // A slot only moments away would give a figure over a sliver of time, all clock-tick noise.
  if (ahead * interval - elapsed < interval / 2) ahead += 1;
  if (!(ahead < 9e18) || ahead <= static_cast<double>(next)) return next;
  return static_cast<long>(ahead);
}

static timespec monotonic_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

static double seconds_between(const timespec& from, const timespec& to) {
  return static_cast<double>(to.tv_sec - from.tv_sec) +
         static_cast<double>(to.tv_nsec - from.tv_nsec) / 1e9;
}

void SampleClock::begin(double interval_seconds) {
  close();
  interval = interval_seconds;
  start = monotonic_now();
  slot = 1;
  armed = false;
}

double SampleClock::elapsed() const { return seconds_between(start, monotonic_now()); }

void SampleClock::advance() {
  slot = next_sample_slot(elapsed(), interval, slot);
  armed = false;
}

bool SampleClock::arm() {
  // Whole and fractional seconds apart, so that a long run keeps nanosecond precision.
  const double offset = static_cast<double>(slot) * (interval > 0 ? interval : 0);
  forever = !(offset < 1e12);  // some 30000 years
  if (!forever) {
    const double whole = std::floor(offset);
    deadline.tv_sec = start.tv_sec + static_cast<time_t>(whole);
    deadline.tv_nsec = start.tv_nsec + static_cast<long>((offset - whole) * 1e9);
    while (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_nsec -= 1000000000L;
      ++deadline.tv_sec;
    }
  }
  armed = true;
  return true;
}

SampleClock::Wake SampleClock::wait(int command_fd, int caller_fd) {
  if (!armed) arm();
  for (;;) {
    if (stop_signal() != 0) return Stopped;
    pollfd fds[4];
    nfds_t count = 0;
    const int wake_fd = stop_wake_fd();
    const int output_fd = watched_output_fd();
    auto add = [&](int fd, short events) {
      if (fd >= 0) fds[count++] = {fd, events, 0};
    };
    add(wake_fd, POLLIN);
    add(command_fd, POLLIN);
    add(caller_fd, POLLIN);
    // No events asked: only the reader's going (POLLERR on a pipe, POLLHUP on a socket) wakes.
    add(output_fd, 0);
    // The time-out runs to the absolute deadline, reckoned again on every wake from the
    // monotonic clock (read without a system call), so that late wake-ups never add up.
    timespec left{};
    const timespec* timeout = nullptr;
    if (!forever) {
      const timespec now = monotonic_now();
      left.tv_sec = deadline.tv_sec - now.tv_sec;
      left.tv_nsec = deadline.tv_nsec - now.tv_nsec;
      if (left.tv_nsec < 0) {
        left.tv_nsec += 1000000000L;
        --left.tv_sec;
      }
      if (left.tv_sec < 0 || (left.tv_sec == 0 && left.tv_nsec == 0)) return Due;
      timeout = &left;
    }
    int ready = ppoll(fds, count, timeout, nullptr);
    if (ready < 0 && errno != EINTR) return Due;  // cannot wait: take the sample
    if (stop_signal() != 0) return Stopped;
    if (ready <= 0) continue;  // the deadline, or a signal: checked at the top
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      const int fd = fds[i].fd;
      if (fd == command_fd) return CommandEnded;
      if (fd == output_fd) return OutputClosed;
      if (fd == caller_fd) return Readable;
      // A byte without a signal: a command between its fork and exec wrote it. Read and go on.
      if (fd == wake_fd) drain_stop_wake();
    }
  }
}

void SampleClock::close() { armed = false; }
