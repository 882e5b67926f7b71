// A logging window's event log meddled with by other programs while it runs: emptied under it
// (logrotate's copytruncate), and locked by another process that does not let go.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/event_log_rows.h"
#include "tests/support/signal_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"
#include "tests/support/xvfb_environment.h"

namespace {

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

const std::string header = "timestamp,app,event,process_count,procs_running";

struct LoggingWindow : testing::Test {
  TempDir dir;
  std::string log;
  ChildProcess program;

  void SetUp() override {
    ASSERT_FALSE(dir.path.empty());
    log = dir.file("events.csv");
  }
  void launch() {
    program.out.clear();
    program.err.clear();
    ASSERT_TRUE(program.start(
        {SPARKREC_BINARY, "--logging", log, "--interval", "0.05"}, {},
        {"QUILLKIT_THEME", "QUILLKIT_RENDER_MODE", "QUILLKIT_ROUNDED", "QUILLKIT_NO_CACHE"}));
  }
  std::string shape() { return event_log_shape(read_whole_file(log)); }
  // Until the log holds `count` sample rows in all.
  void wait_for_samples(int count) {
    ASSERT_TRUE(wait_until([&] { return rows_of(shape(), 's') >= count || !program.running(); }))
        << "log rows: " << shape();
    ASSERT_TRUE(program.running()) << program.err;
  }
  void stop() {
    // A pid of -1 would signal every process there is.
    ASSERT_GT(program.pid, 0) << "ended before the signal: " << program.err;
    ASSERT_EQ(signal_process(program.pid, SIGINT), 0);
    ASSERT_TRUE(program.wait_exit(30)) << "still running after SIGINT";
    EXPECT_EQ(program.exit_status, 0) << program.err;
    EXPECT_EQ(program.err, "");
  }
};

TEST_F(LoggingWindow, ALogEmptiedUnderARunningWindowGetsItsHeaderBackAndTheNextRunTakesIt) {
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_NO_FATAL_FAILURE(wait_for_samples(3));
  ASSERT_EQ(truncate(log.c_str(), 0), 0);  // what `: > events.csv` does
  ASSERT_NO_FATAL_FAILURE(wait_for_samples(2));
  ASSERT_NO_FATAL_FAILURE(stop());
  EXPECT_TRUE(std::regex_match(shape(), std::regex("Hs+S"))) << "log rows: " << shape();

  ASSERT_NO_FATAL_FAILURE(launch());  // refused as "different header" when the rows had none
  ASSERT_NO_FATAL_FAILURE(wait_for_samples(rows_of(shape(), 's') + 2));
  ASSERT_NO_FATAL_FAILURE(stop());
  EXPECT_TRUE(std::regex_match(shape(), std::regex("Hs+Ss+S"))) << "log rows: " << shape();
}

// The row's "%Y-%m-%dT%H:%M:%SZ" stamp as seconds since the epoch; -1 when there is none.
time_t stamp_of(const std::string& row) {
  struct tm parts {};
  if (strptime(row.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts) == nullptr) return -1;
  return timegm(&parts);
}

TEST_F(LoggingWindow, AForeignLockHoldsUpNeitherTheRowsNorTheStop) {
  ASSERT_NO_FATAL_FAILURE(launch());
  ASSERT_NO_FATAL_FAILURE(wait_for_samples(2));
  // Another process, as far as the program can tell: a lock on an open file of its own.
  const int held = open(log.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const time_t locked_at = time(nullptr);
  // Rows go on while the lock is held.
  ASSERT_NO_FATAL_FAILURE(wait_for_samples(rows_of(shape(), 's') + 3));

  const auto signalled = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(stop());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
  const time_t ended_at = time(nullptr);
  close(held);
  // A hang check with room for a loaded machine: a run that waits out the lock takes seconds.
  EXPECT_LT(seconds, 3.0) << "SIGINT took " << seconds << " s to end the window";

  const std::string text = read_whole_file(log);
  EXPECT_TRUE(std::regex_match(shape(), std::regex("Hs+S"))) << "log rows: " << shape();
  // Each row is stamped when it is written, not before it waited for the lock.
  std::vector<std::string> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  ASSERT_GE(rows.size(), 2u);
  const time_t last = stamp_of(rows.back());
  EXPECT_GE(last, ended_at - 2) << rows.back();
  EXPECT_LE(last, ended_at + 1) << rows.back();
  EXPECT_GE(last, locked_at) << rows.back();
}

}  // namespace
