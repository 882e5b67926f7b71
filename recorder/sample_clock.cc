#include "recorder/sample_clock.h"

#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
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

TimerSlack current_timer_slack() {
  TimerSlack slack;
  const int timer_slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  if (timer_slack >= 0) slack.timer_slack_ns = timer_slack;
  const int policy = sched_getscheduler(0);
  slack.realtime = policy == SCHED_FIFO || policy == SCHED_RR;
  if (getpriority(PRIO_PROCESS, 0) > 0) slack.divisor = 200;
  return slack;
}

// As poll reckons it: a thousandth of the time-out (a two-hundredth for a process niced down),
// at least the thread's timer slack and at most 100 ms; none for a real-time thread. The wait
// ends between the time-out and the time-out plus the slack.
int64_t poll_timeout_ns(int64_t left_ns, const TimerSlack& slack) {
  if (slack.realtime || left_ns <= 0) return left_ns;
  constexpr int64_t most = 100'000'000;
  // The slack of the shortened time-out t is t / divisor; t + t / divisor = left.
  // Rounded up, so that the kernel's share of t stays within it.
  const int64_t share = std::min((left_ns + slack.divisor) / (slack.divisor + 1), most);
  const int64_t short_of = left_ns - std::max(share, slack.timer_slack_ns);
  return short_of > 0 ? short_of : left_ns;
}

void SampleClock::begin(double interval_seconds) {
  close();
  slack = current_timer_slack();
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
    // monotonic clock (read without a system call), so that late wake-ups never add up. The
    // kernel may end a poll's wait anywhere up to its slack after the time-out, which grows with
    // the time-out (a millisecond at a second): the time-out is cut short by that slack, so the
    // wake comes at the deadline, not after it. A wake before it waits again for what is left.
    timespec timeout_at{};
    const timespec* timeout = nullptr;
    if (!forever) {
      const timespec now = monotonic_now();
      const int64_t left = static_cast<int64_t>(deadline.tv_sec - now.tv_sec) * 1'000'000'000 +
                           (deadline.tv_nsec - now.tv_nsec);
      if (left <= 0) return Due;
      const int64_t wait_ns = poll_timeout_ns(left, slack);
      timeout_at.tv_sec = static_cast<time_t>(wait_ns / 1'000'000'000);
      timeout_at.tv_nsec = static_cast<long>(wait_ns % 1'000'000'000);
      timeout = &timeout_at;
    }
    ++polls;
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
