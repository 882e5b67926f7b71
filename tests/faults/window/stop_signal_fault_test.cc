// SIGTERM, SIGINT and SIGHUP at random moments of a logging window's life, from before the
// program has even started to a few seconds in, on many windows at once. However early or late the
// signal comes, the log is whole: one header, the sample rows, and one shutdown row at the end; or,
// for a signal that came before the program had its handlers, no log at all. A second test aims at
// the narrowest moment, right after the log file is created.
//
// The delays come from a seed that is printed with every failure; SPARKREC_FAULT_SEED=N runs the
// same delays again.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <list>
#include <random>
#include <regex>
#include <string>
#include <thread>

#include "frame/background_worker.h"
#include "frame/stop_signal_hold.h"
#include "tests/support/child_process.h"
#include "tests/support/event_log_rows.h"
#include "tests/support/signal_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_environment.h"

namespace {

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

using Clock = std::chrono::steady_clock;

constexpr int trial_count = 100;
// A quarter of the trials must meet the program's handlers. On a loaded machine more of the
// delays fall into its start-up, which then takes longer: trials go on until a quarter of
// trial_count have, up to this many in all.
constexpr int most_trials = 4 * trial_count;
constexpr int trials_at_once = 8;
// Delays spread evenly on a log scale, so that the first milliseconds of start-up, before the
// program runs at all, get as many trials as the seconds of the window in its event loop.
constexpr double shortest_delay = 0.0002;
constexpr double longest_delay = 2.5;
constexpr double end_timeout = 30;  // after the signal
// Each ends a logging window the same way.
constexpr int stop_signals[] = {SIGTERM, SIGINT, SIGHUP};

unsigned long long fault_seed() {
  if (const char* given = std::getenv("SPARKREC_FAULT_SEED"))
    return std::strtoull(given, nullptr, 0);
  return std::random_device{}();
}

struct Trial {
  int index = 0;
  int signal_number = 0;
  double delay = 0;
  std::string log;
  ChildProcess program;
  Clock::time_point started;
  bool signalled = false;
  Clock::time_point signalled_at;

  std::string describe() const {
    return "trial " + std::to_string(index) + ": SIG" + sigabbrev_np(signal_number) + " after " +
           std::to_string(delay * 1000) + " ms";
  }
};

struct Outcomes {
  int handled = 0;      // exit 0 with a whole log
  int before_hold = 0;  // ended by the signal before the handlers, no log
};

void judge(Trial& trial, Outcomes& outcomes) {
  SCOPED_TRACE(trial.describe());
  const int status = trial.program.exit_status;
  const bool log_exists = access(trial.log.c_str(), F_OK) == 0;
  if (status == 128 + trial.signal_number) {
    // Only a signal that came before the log was opened may end the process by its default
    // action: there is no log then, rather than one without its shutdown row.
    ++outcomes.before_hold;
    EXPECT_FALSE(log_exists) << "killed by the signal with a log: "
                             << event_log_shape(read_whole_file(trial.log));
    return;
  }
  ++outcomes.handled;
  EXPECT_EQ(status, 0) << trial.program.err;
  EXPECT_EQ(trial.program.err, "");
  const std::string shape = event_log_shape(read_whole_file(trial.log));
  EXPECT_TRUE(std::regex_match(shape, std::regex("Hs*S"))) << "log rows: " << shape;
}

TEST(StopSignalFault, ALoggingWindowSignalledAtRandomMomentsKeepsItsLogWhole) {
  const unsigned long long seed = fault_seed();
  std::cout << "SPARKREC_FAULT_SEED=" << seed << "\n";
  RecordProperty("seed", std::to_string(seed));
  SCOPED_TRACE("SPARKREC_FAULT_SEED=" + std::to_string(seed));
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> log_delay(std::log(shortest_delay),
                                                   std::log(longest_delay));
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());

  std::list<Trial> running;
  Outcomes outcomes;
  int started = 0;
  auto more_trials = [&] {
    return started < trial_count || (outcomes.handled < trial_count / 4 && started < most_trials);
  };
  while (more_trials() || !running.empty()) {
    while (more_trials() && static_cast<int>(running.size()) < trials_at_once) {
      Trial& trial = running.emplace_back();
      trial.index = started++;
      trial.signal_number = stop_signals[trial.index % 3];
      trial.delay = std::exp(log_delay(random));
      trial.log = dir.file("trial-" + std::to_string(trial.index) + ".csv");
      trial.started = Clock::now();
      ASSERT_TRUE(trial.program.start(
          {SPARKREC_BINARY, "--logging", trial.log, "--interval", "0.05"}, {},
          {"QUILLKIT_THEME", "QUILLKIT_RENDER_MODE", "QUILLKIT_ROUNDED", "QUILLKIT_NO_CACHE"}));
    }
    Clock::time_point next_signal = Clock::now() + std::chrono::milliseconds(2);
    for (auto it = running.begin(); it != running.end();) {
      Trial& trial = *it;
      const auto due = trial.started + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(trial.delay));
      const Clock::time_point now = Clock::now();
      if (!trial.signalled && now >= due) {
        ASSERT_EQ(signal_process(trial.program.pid, trial.signal_number), 0) << trial.describe();
        trial.signalled = true;
        trial.signalled_at = now;
      }
      if (!trial.signalled) {
        next_signal = std::min(next_signal, due);
        if (!trial.program.running()) {
          ADD_FAILURE() << trial.describe() << ": ended before the signal with status "
                        << trial.program.exit_status << ": " << trial.program.err;
          it = running.erase(it);
        } else {
          ++it;
        }
        continue;
      }
      if (!trial.program.running()) {
        judge(trial, outcomes);
        it = running.erase(it);
      } else if (now - trial.signalled_at > std::chrono::duration<double>(end_timeout)) {
        ADD_FAILURE() << trial.describe() << ": still running " << end_timeout
                      << " s after the signal; log rows: "
                      << event_log_shape(read_whole_file(trial.log));
        it = running.erase(it);  // killed and reaped by its destructor
      } else {
        ++it;
      }
    }
    std::this_thread::sleep_until(next_signal);
  }
  std::cout << started << " trials: " << outcomes.handled << " ended by their handlers, "
            << outcomes.before_hold << " by the signal before the handlers were in\n";
  // Most signals must meet the program itself, not the moments before it runs.
  EXPECT_GE(outcomes.handled, trial_count / 4);
}

// The narrowest moment: the log has just been created, and the handlers are still to come.
// Watching the directory, the signal follows the file's creation within microseconds.
TEST(StopSignalFault, ASignalTheMomentTheLogIsCreatedStillEndsTheLogWhole) {
  constexpr int batches = 8;
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  struct Watched {
    std::string log;
    int watch = -1;  // inotify on the log's directory; -1 once the signal has gone
    int signal_number = 0;
    ChildProcess program;
    ~Watched() {
      if (watch >= 0) close(watch);
    }
  };
  for (int batch = 0; batch < batches; ++batch) {
    Watched trials[trials_at_once];
    for (int i = 0; i < trials_at_once; ++i) {
      Watched& trial = trials[i];
      const std::string trial_dir = dir.file(std::to_string(batch * trials_at_once + i));
      ASSERT_EQ(mkdir(trial_dir.c_str(), 0700), 0);
      trial.log = trial_dir + "/events.csv";
      trial.signal_number = stop_signals[i % 3];
      trial.watch = inotify_init1(IN_CLOEXEC);
      ASSERT_GE(trial.watch, 0);
      ASSERT_GE(inotify_add_watch(trial.watch, trial_dir.c_str(), IN_CREATE), 0);
      ASSERT_TRUE(trial.program.start(
          {SPARKREC_BINARY, "--logging", trial.log, "--interval", "0.05"}, {},
          {"QUILLKIT_THEME", "QUILLKIT_RENDER_MODE", "QUILLKIT_ROUNDED", "QUILLKIT_NO_CACHE"}));
    }
    // Each signal goes as soon as its log appears.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    for (int waiting = trials_at_once; waiting > 0 && Clock::now() < deadline;) {
      pollfd watches[trials_at_once];
      for (int i = 0; i < trials_at_once; ++i) watches[i] = {trials[i].watch, POLLIN, 0};
      if (poll(watches, trials_at_once, 100) <= 0) continue;
      for (int i = 0; i < trials_at_once; ++i) {
        if (!(watches[i].revents & POLLIN)) continue;
        signal_process(trials[i].program.pid, trials[i].signal_number);
        close(trials[i].watch);
        trials[i].watch = -1;
        --waiting;
      }
    }
    for (int i = 0; i < trials_at_once; ++i) {
      Watched& trial = trials[i];
      SCOPED_TRACE("trial " + std::to_string(batch * trials_at_once + i) + ": SIG" +
                   sigabbrev_np(trial.signal_number));
      ASSERT_EQ(trial.watch, -1) << "the log was never created: " << trial.program.err;
      ASSERT_TRUE(trial.program.wait_exit(end_timeout)) << "still running after the signal";
      const std::string shape = event_log_shape(read_whole_file(trial.log));
      EXPECT_EQ(trial.program.exit_status, 0) << "log rows: " << shape;
      EXPECT_TRUE(std::regex_match(shape, std::regex("Hs*S"))) << "log rows: " << shape;
    }
  }
}

// The hold keeps a stop signal from ending the process while it sets up what the handler needs.
struct StopSignalHoldTest : testing::Test {
  void SetUp() override { stop_requested = 0; }
  void TearDown() override {
    for (int signal_number : stop_signals) signal(signal_number, SIG_DFL);
    stop_requested = 0;
  }
};

TEST_F(StopSignalHoldTest, ASignalWhileHeldReachesTheHandlerOnRelease) {
  for (int signal_number : stop_signals) {
    SCOPED_TRACE(signal_number);
    stop_requested = 0;
    {
      const StopSignalHold hold;
      ASSERT_EQ(raise(signal_number), 0);  // its default action would end this process
      install_stop_signal_handlers();
      EXPECT_EQ(stop_requested.load(), 0) << "delivered while held";
    }
    EXPECT_EQ(stop_requested.load(), 1) << "not delivered on release";
    for (int other : stop_signals) signal(other, SIG_DFL);
  }
}

TEST_F(StopSignalHoldTest, TheReleaseRestoresTheMaskItFound) {
  sigset_t blocked, before, after;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &before), 0);
  { const StopSignalHold hold; }
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, &before, &after), 0);
  EXPECT_EQ(sigismember(&after, SIGTERM), 1) << "a signal blocked by the caller was unblocked";
  EXPECT_EQ(sigismember(&after, SIGINT), 0);
}

}  // namespace
