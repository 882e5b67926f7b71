// One SIGTERM to a window without a worker in the middle of a recording of three thousand
// members that ignore SIGTERM: the window has no handlers of its own, so the signal's default
// action ends it, and the command's tree is killed first, all of it. The flood runs under bash's
// `ulimit -u`, its programs tagged by name; nothing tagged outlives the test.
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include <signal.h>

#include <string>
#include <vector>

#include "tests/support/process_flood.h"
#include "tests/support/program_window_test.h"
#include "tests/support/wait_until.h"
#include "tests/support/window_places.h"
#include "tests/support/xvfb_environment.h"

namespace {

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

struct TreeSignal : ProgramWindowTest {
  void type_into(int x, int y, const std::string& text) {
    click(x, y);
    user({"type", "--delay", "5", text});
  }
};

TEST_F(TreeSignal, OneTermEndsTheWindowAndAllThreeThousandMembers) {
  ProcessFlood flood;
  const std::string sleeper = flood.tagged("/bin/sleep", "sleep");
  start_window({});
  if (HasFatalFailure()) return;
  type_into(command_x, command_y,
            "bash -c '" + flood.limit(3100) + "; trap \"\" TERM; i=0; while [ $i -lt 3000 ]; do " +
                sleeper + " 600 & i=$((i+1)); done; wait'");
  type_into(interval_x, fields_y, "0.5");
  type_into(samples_x, fields_y, "20");
  click(record_x, buttons_y);
  std::vector<pid_t> members;
  ASSERT_TRUE(wait_until([&] { return (members = flood.tagged_processes()).size() == 3000; }, 60))
      << members.size() << " members started";
  ASSERT_TRUE(program.running()) << "the recording ended first: " << program.err;
  ASSERT_EQ(kill(program.pid, SIGTERM), 0);
  ASSERT_TRUE(program.wait_exit(60)) << "the window outlived SIGTERM";
  EXPECT_EQ(program.term_signal, SIGTERM) << program.err;
  std::vector<pid_t> left;
  EXPECT_TRUE(wait_until([&] { return (left = flood.tagged_processes()).empty(); }, 30))
      << left.size() << " members outlived the window";
}

}  // namespace
