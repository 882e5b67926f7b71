#include "recorder/sample_clock.h"

#include <poll.h>
#include <sys/timerfd.h>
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
  timer_fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  armed = false;
  timer_slot = -1;
  period = {0, 0};
  if (interval > 0 && interval < 1e12) {
    period.tv_sec = static_cast<time_t>(interval);
    period.tv_nsec = static_cast<long>((interval - static_cast<double>(period.tv_sec)) * 1e9);
  }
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
  if (timer_fd >= 0 && (forever || timer_slot != slot)) {
    itimerspec spec{};
    if (!forever) {
      spec.it_value = deadline;
      // A deadline already passed still fires at once; a zero it_value would disarm instead.
      if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;
      spec.it_interval = period;
    }
    if (timerfd_settime(timer_fd, TFD_TIMER_ABSTIME, &spec, nullptr) != 0) {
      ::close(timer_fd);
      timer_fd = -1;
    }
    const bool periodic = period.tv_sec != 0 || period.tv_nsec != 0;
    timer_slot = !forever && periodic ? slot : -1;
  }
  armed = true;
  return true;
}

SampleClock::Wake SampleClock::wait(int command_fd, int caller_fd) {
  if (!armed) arm();
  for (;;) {
    if (stop_signal() != 0) return Stopped;
    pollfd fds[5];
    nfds_t count = 0;
    const int wake_fd = stop_wake_fd();
    const int output_fd = watched_output_fd();
    auto add = [&](int fd, short events) {
      if (fd >= 0) fds[count++] = {fd, events, 0};
    };
    add(timer_fd, POLLIN);
    add(wake_fd, POLLIN);
    add(command_fd, POLLIN);
    add(caller_fd, POLLIN);
    // No events asked: only the reader's going (POLLERR on a pipe, POLLHUP on a socket) wakes.
    add(output_fd, 0);
    timespec left{};
    const timespec* timeout = nullptr;
    if (timer_fd < 0 && !forever) {
      // No timer: a relative wait up to the absolute deadline, checked again on every wake.
      const double remaining = seconds_between(monotonic_now(), deadline);
      if (remaining <= 0) return Due;
      left.tv_sec = static_cast<time_t>(remaining);
      left.tv_nsec = static_cast<long>((remaining - static_cast<double>(left.tv_sec)) * 1e9);
      timeout = &left;
    }
    int ready = ppoll(fds, count, timeout, nullptr);
    if (ready < 0 && errno != EINTR) return Due;  // cannot wait: take the sample
    if (stop_signal() != 0) return Stopped;
    if (ready <= 0) continue;
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      const int fd = fds[i].fd;
      if (fd == timer_fd) {
        uint64_t expirations = 0;
        if (::read(timer_fd, &expirations, sizeof expirations) != sizeof expirations) continue;
        if (timer_slot >= 0) timer_slot += static_cast<long>(expirations);
        return Due;
      }
      if (fd == command_fd) return CommandEnded;
      if (fd == output_fd) return OutputClosed;
      if (fd == caller_fd) return Readable;
      // A byte without a signal: a command between its fork and exec wrote it. Read and go on.
      if (fd == wake_fd) drain_stop_wake();
    }
  }
}

void SampleClock::close() {
  if (timer_fd >= 0) ::close(timer_fd);
  timer_fd = -1;
  armed = false;
}
