// The background worker's clock arithmetic, apart from the thread so that it can be checked on
// its own: when the next sample is due, how long to wait, and the deadline of that wait on the
// monotonic clock. Times are seconds since the worker started unless a timespec is named.
#pragma once

#include <time.h>

// The screenshot is taken this long after the worker started.
constexpr double screenshot_delay = 2.0;
// The longest single wait. A wait with no nearer deadline is cut to this, and so is a wait
// towards a sample an enormous interval away: no deadline is ever more than an hour ahead, so
// adding it to the clock cannot overflow.
constexpr double idle_wait = 3600.0;
// Intervals below the worker's millisecond clock cannot be kept: they would only make it spin
// and write rows as fast as the disk takes them.
constexpr double shortest_sample_period = 0.001;

// The sampling period for a --interval value (always above 0).
double sample_period(double interval);

// Whole milliseconds between two readings of the monotonic clock, in seconds.
double elapsed_seconds(const timespec& start, const timespec& now);

// After a sample written at `elapsed`: the next one is one period later, or, when the worker fell
// that far behind (a stall, a stopped process), one period from now, so missed slots are skipped
// rather than written in a burst.
double next_due_after_sample(double next_due, double elapsed, double period);

// How long to wait from `elapsed` before the next pass, never more than idle_wait. Zero or less:
// something is due now.
double choose_wait(bool screenshot_pending, bool logging, double next_due, double elapsed);

// `now` plus `wait` seconds, the nanoseconds kept below one second.
timespec wait_deadline(const timespec& now, double wait);

// Seconds from `now` to `deadline`; zero or less once it has passed.
double remaining_seconds(const timespec& deadline, const timespec& now);

// The poll time-out for `remaining` seconds (above 0): rounded up to the next millisecond, and
// capped at the longest time-out poll takes.
int poll_timeout_ms(double remaining);
