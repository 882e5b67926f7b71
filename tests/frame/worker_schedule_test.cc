#include "frame/worker_schedule.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>

namespace {

TEST(WorkerSchedule, MissedSlotsAreSkippedNotWrittenInABurst) {
  EXPECT_DOUBLE_EQ(next_due_after_sample(0.5, 0.5, 0.5), 1.0);  // on time
  EXPECT_DOUBLE_EQ(next_due_after_sample(1.0, 1.2, 0.5), 1.5);  // a little late: keeps the beat
  // Stopped from 1.0 s until 4.2 s: one row now, the next one period later.
  EXPECT_DOUBLE_EQ(next_due_after_sample(1.0, 4.2, 0.5), 4.7);
}

TEST(WorkerSchedule, WaitsForTheNearerOfSampleAndScreenshot) {
  struct Case {
    bool screenshot, logging;
    double next_due, elapsed, wait;
  } cases[] = {
      {true, true, 0.5, 0.1, 0.4},    // a sample comes first
      {true, true, 2.5, 0.1, 1.9},    // the screenshot comes first
      {true, true, -1, 0.1, 3600},    // no sample scheduled
      {true, false, 0, 0.25, 1.75},   // screenshot only
      {false, true, 5.0, 1.0, 4.0},   // samples only
      {false, true, -1, 1.0, 3600},   // nothing scheduled
      {false, false, 0, 1.0, 3600},   // neither: the idle wait
      {false, true, 1.0, 1.5, -0.5},  // overdue: no wait at all
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(choose_wait(c.screenshot, c.logging, c.next_due, c.elapsed), c.wait)
        << c.screenshot << c.logging << " due " << c.next_due << " at " << c.elapsed;
}

TEST(WorkerSchedule, HugeIntervalsNeverOverflowTheDeadline) {
  const double huge = 1e300;
  const double next_due = sample_period(huge);
  EXPECT_EQ(next_due, huge);
  EXPECT_DOUBLE_EQ(choose_wait(false, true, next_due, 0.0), idle_wait);
  EXPECT_DOUBLE_EQ(choose_wait(true, true, next_due, 0.0), screenshot_delay);
  // Even a wait nobody chose is cut to an hour; the clock may already be far along.
  const timespec now{std::numeric_limits<time_t>::max() / 2, 999999999};
  for (double wait : {huge, std::numeric_limits<double>::max(), 7200.0}) {
    const timespec deadline = wait_deadline(now, wait);
    EXPECT_EQ(deadline.tv_sec, now.tv_sec + 3600) << wait;
    EXPECT_EQ(deadline.tv_nsec, 999999999) << wait;
  }
}

TEST(WorkerSchedule, PeriodsBelowTheClockResolutionAreRaisedToOneMillisecond) {
  EXPECT_EQ(sample_period(1e-300), 0.001);
  EXPECT_EQ(sample_period(1e-4), 0.001);
  EXPECT_EQ(sample_period(0.001), 0.001);
  EXPECT_EQ(sample_period(0.25), 0.25);
}

TEST(WorkerSchedule, ClockArithmetic) {
  EXPECT_DOUBLE_EQ(elapsed_seconds({10, 900000000}, {12, 100999999}), 1.200);  // whole ms only
  const timespec deadline = wait_deadline({5, 700000000}, 1.5);  // the nanoseconds carry
  EXPECT_EQ(deadline.tv_sec, 7);
  EXPECT_EQ(deadline.tv_nsec, 200000000);
  EXPECT_NEAR(remaining_seconds(deadline, {6, 900000000}), 0.3, 1e-9);
  EXPECT_LE(remaining_seconds(deadline, {7, 200000000}), 0.0);
  EXPECT_EQ(poll_timeout_ms(0.0004), 1);  // never 0, which would not wait at all
  EXPECT_EQ(poll_timeout_ms(1.2345), 1235);
  EXPECT_EQ(poll_timeout_ms(3e6), INT_MAX);
}

}  // namespace
