// The end of the process and the start of a command as one decision, across threads.
#include "frame/process_end_decision.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/wait_until.h"

namespace {

struct EndDecision : testing::Test {
  void SetUp() override { forget_process_end(); }
  void TearDown() override { forget_process_end(); }
};

TEST_F(EndDecision, APermitIsGrantedOnlyUntilTheEndIsMarkedOrDecided) {
  {
    const CommandStartPermit permit;
    EXPECT_TRUE(permit.granted);
  }
  mark_process_end();  // as a stop signal's handler does
  EXPECT_TRUE(process_end_decided());
  {
    const CommandStartPermit permit;
    EXPECT_FALSE(permit.granted);
  }
  forget_process_end();
  decide_process_end();
  const CommandStartPermit permit;
  EXPECT_FALSE(permit.granted);
}

// A start under way when the end is decided is finished first: the ending stops its command.
TEST_F(EndDecision, DecidingWaitsForAStartUnderWayOnAnotherThread) {
  std::atomic<bool> holding{false}, release{false}, decided{false};
  std::atomic<bool> returned_while_held{false};
  std::thread start([&] {
    const CommandStartPermit permit;
    EXPECT_TRUE(permit.granted);
    holding = true;
    ASSERT_TRUE(wait_until([&] { return release.load(); }));
    // Still ours: the deciding thread cannot have come back yet.
    returned_while_held = decided.load();
  });
  ASSERT_TRUE(wait_until([&] { return holding.load(); }));
  std::thread end([&] {
    decide_process_end();
    decided = true;
  });
  // The end is marked before the wait, so the start's thread sees the mark while it holds on.
  ASSERT_TRUE(wait_until([] { return process_end_decided(); }));
  release = true;
  start.join();
  end.join();
  EXPECT_FALSE(returned_while_held.load());
  EXPECT_TRUE(decided.load());
  const CommandStartPermit later;
  EXPECT_FALSE(later.granted);
}

// A fault met while starting ends the process on the same thread: it must not wait for itself.
TEST_F(EndDecision, TheThreadHoldingThePermitDecidesWithoutWaitingForItself) {
  std::atomic<bool> done{false};
  std::thread start([&] {
    const CommandStartPermit permit;
    decide_process_end();
    done = true;
  });
  const bool finished = wait_until([&] { return done.load(); }, 10);
  if (finished) {
    start.join();
  } else {
    start.detach();  // it would hold the lock for ever; the suite fails instead of hanging
  }
  EXPECT_TRUE(finished) << "the permit's own thread waited for itself";
}

}  // namespace
