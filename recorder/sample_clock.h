// When the samples of a run are due: sample j at start + j x interval on the monotonic clock,
// so that late wake-ups do not add up. One ppoll waits until that absolute deadline (its time-out
// reckoned from the clock, which costs no system call) beside what may end the wait early: a
// stop signal, the end of the started command, a descriptor of the caller's (the window's X
// connection) and the going of standard output's reader (output_watch.h). The time-out stops
// short of the deadline by the slack the kernel adds to a poll's time-out (0.1 % of it, at
// least the timer slack), so that the wake comes on time rather than up to a millisecond late;
// a wake-up on time is that one system call and nothing more, one that comes early a second
// short wait.
#pragma once

#include <time.h>

#include <cstdint>

// The slot of the next sample after `last_slot`, `elapsed` seconds after the start: the next
// one, or after a stall the first one at least half an interval ahead, so that missed samples
// are not taken in a burst.
long next_sample_slot(double elapsed, double interval, long last_slot);

// How the kernel stretches this thread's timed waits.
struct TimerSlack {
  int64_t timer_slack_ns = 50'000;
  int64_t divisor = 1000;  // a poll's slack is its time-out over this
  bool realtime = false;   // a real-time thread's waits get none
};

// This thread's, as the kernel has it now.
TimerSlack current_timer_slack();

// The time-out for a poll that is to wake `left_ns` from now: short of it by the slack the
// kernel will add, or all of it when that slack is as long as the wait itself.
int64_t poll_timeout_ns(int64_t left_ns, const TimerSlack& slack);

struct SampleClock {
  enum Wake { Due, Stopped, CommandEnded, Readable, OutputClosed };

  // Starts the grid now (the time of the first sample).
  void begin(double interval_seconds);
  // Seconds since begin, on the monotonic clock.
  double elapsed() const;
  // Waits for the next slot's time. `command_fd` (a pidfd) and `caller_fd` may be -1. After
  // Readable the deadline stands: waiting again waits for the same slot.
  Wake wait(int command_fd, int caller_fd);
  // Moves on to the slot after the current one (or the next one ahead after a stall).
  void advance();
  void close();

  long polls = 0;  // the waits made so far, for the benchmark

  SampleClock() = default;
  ~SampleClock() { close(); }
  SampleClock(const SampleClock&) = delete;
  SampleClock& operator=(const SampleClock&) = delete;

 private:
  bool arm();
  timespec start{};
  double interval = 0;
  long slot = 0;
  bool armed = false;
  bool forever = false;  // the slot lies beyond any clock: only an event ends the wait
  timespec deadline{};
  TimerSlack slack;
};
