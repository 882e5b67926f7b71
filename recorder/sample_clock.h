// When the samples of a run are due: sample j at start + j x interval on the monotonic clock,
// so that late wake-ups do not add up. One ppoll waits until that absolute deadline (its time-out
// reckoned from the clock, which costs no system call) beside what may end the wait early: a
// stop signal, the end of the started command, a descriptor of the caller's (the window's X
// connection) and the going of standard output's reader (output_watch.h). A wake-up on time is
// that one system call and nothing more.
#pragma once

#include <time.h>

// The slot of the next sample after `last_slot`, `elapsed` seconds after the start: the next
// one, or after a stall the first one at least half an interval ahead, so that missed samples
// are not taken in a burst.
long next_sample_slot(double elapsed, double interval, long last_slot);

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
};
