// The CPU figures a recording publishes: what a sample gained beyond what its threads could use
// waits for the next samples, and what is left at the end goes back into the points before,
// each up to its own bound, so that the CPU seconds still add up.
#include "recorder/cpu_carry.h"

#include <gtest/gtest.h>

#include "recorder/recording_points.h"

namespace {

TEST(CpuCarry, ExcessWaitsForTheNextSamples) {
  struct Step {
    double gained, span, cpus, published;
  };
  // A tick's step shown late (0.014 s in a 0.01 s sample of one thread), then a short one.
  const Step steps[] = {
      {0.014, 0.01, 1, 0.01}, {0.006, 0.01, 1, 0.01}, {0.0, 0.01, 1, 0.0}, {0.05, 0.01, 4, 0.04},
      {0.0, 0.01, 4, 0.01},
  };
  CpuCarry carry;
  for (const Step& s : steps)
    EXPECT_NEAR(carry.publish(s.gained, s.span, s.cpus), s.published, 1e-12);
  EXPECT_NEAR(carry.carried_s, 0.0, 1e-12);
  EXPECT_EQ(runnable_cpus(0, 8), 1);
  EXPECT_EQ(runnable_cpus(12, 8), 8);
  EXPECT_EQ(runnable_cpus(3, 0), 1);
}

TEST(CpuCarry, WhatIsLeftAtTheEndFillsThePointsBeforeUpToTheirBounds) {
  Recording recording;
  const double cpu[] = {0, 90, 60, 100};
  for (int i = 0; i < 4; ++i) {
    TakenSample s;
    s.elapsed_s = 0.1 * i;
    s.cpu_span_s = i == 0 ? 0 : 0.1;
    s.cpu_percent = cpu[i];
    s.cpu_bound = 100;
    s.rss_kb = 1000;
    add_sample(recording, s, 100);
  }
  // 0.045 s: none into the full last point, 0.04 into the 60 % one, 0.005 into the one before.
  EXPECT_NEAR(spread_into_points(recording, 0.045), 0.0, 1e-12);
  EXPECT_NEAR(recording.cpu[3], 100, 1e-9);
  EXPECT_NEAR(recording.cpu[2], 100, 1e-9);
  EXPECT_NEAR(recording.cpu[1], 95, 1e-9);
  // Room runs out: what is left is returned, no figure goes beyond its bound.
  EXPECT_NEAR(spread_into_points(recording, 0.01), 0.005, 1e-12);
  EXPECT_NEAR(recording.cpu[1], 100, 1e-9);
  EXPECT_EQ(recording.cpu[0], 0);

  // A last sliver folds into the point before, time-weighted: the seconds stay.
  const double before = recording_cpu_seconds(recording);
  TakenSample sliver;
  sliver.elapsed_s = 0.302;
  sliver.cpu_span_s = 0.002;
  sliver.cpu_percent = 50;
  sliver.cpu_bound = 100;
  fold_into_last_point(recording, sliver);
  EXPECT_EQ(recording.point_count, 4);
  EXPECT_EQ(recording.sample_count, 4);
  EXPECT_NEAR(recording_cpu_seconds(recording), before + 0.001, 1e-12);
  EXPECT_NEAR(recording.cpu_span_s[3], 0.102, 1e-12);
  EXPECT_DOUBLE_EQ(recording.last_sample_s, 0.302);
}

}  // namespace
