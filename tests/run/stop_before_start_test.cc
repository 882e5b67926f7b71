// A console run whose stop signal came before its command was started: the command is never
// started, and the run says so. Each case runs in a child of its own, since a stop signal, once
// received, stays for the life of the process.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "recorder/command_start.h"
#include "recorder/stop_signals.h"
#include "run/run_recorder.h"
#include "tests/support/in_child.h"
#include "tests/support/process_tag.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(StopBeforeStart, ACommandAskedForAfterAStopSignalIsNeverStarted) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const ProcessTag tag(dir);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(std::string("SIG") + sigabbrev_np(signal_number));
    const ChildOutcome child = in_child(
        [&] {
          if (!install_console_stop_handlers()) return 90;
          raise(signal_number);
          const RunResult result = run_recorder({"--cmd", tag.sleep + " 30", "--samples", "3"});
          if (stop_signal() != signal_number) return 91;
          if (!tag.running().empty()) return 92;
          if (result.lines != std::vector<std::string>{command_refused_line}) return 93;
          if (!result.text.empty()) return 94;
          return result.exit_code;
        },
        30);
    EXPECT_FALSE(child.timed_out);
    EXPECT_EQ(child.exit_code, 1) << "90: no handlers, 91: no stop, 92: started, 93/94: said "
                                     "otherwise; "
                                  << child.err;
    EXPECT_EQ(tag.running(), "") << "the command was started";
    tag.end_all();
  }
}

}  // namespace
