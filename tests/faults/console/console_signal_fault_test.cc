// SIGTERM, SIGINT, SIGHUP and SIGQUIT at random moments of console recordings that keep a
// console log, from before the program has its handlers to the end of the recording, many runs
// at once. However the signal falls, the log is whole: its header, the run's sample row and one
// shutdown row, every row with its eight fields; the report of the samples taken is printed and
// the exit code says the run was stopped. A signal that comes before the handlers kills the
// program before it has opened the log, so then there is no log at all. Half of the runs record a
// started command, which is gone afterwards however the run ended, and never started at all when
// the signal came first.
//
// The delays come from a seed printed with every failure; SPARKREC_FAULT_SEED=N runs them again.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "recorder/command_start.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"
#include "tests/support/text_lines.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int trial_count = 104;  // thirteen rounds of eight
constexpr int trials_at_once = 8;
// Log-uniform, so start-up gets as many trials as the recording itself (about a second).
constexpr double shortest_delay = 0.0002;
constexpr double longest_delay = 1.2;

const char header[] =
    "timestamp,app,event,processes_total,processes_running,processes_sleeping,"
    "processes_zombie,threads_total";

unsigned long long fault_seed() {
  if (const char* given = std::getenv("SPARKREC_FAULT_SEED"))
    return std::strtoull(given, nullptr, 0);
  return std::random_device{}();
}

// "H" the header, "s" a sample row, "S" the shutdown row, "?" anything else (a torn row, a row
// without its line end, a bad timestamp).
std::string console_log_shape(const std::string& text) {
  static const std::regex sample(timestamp_pattern + ",sparkrec,sample,,,,,");
  static const std::regex shutdown(timestamp_pattern + ",sparkrec,shutdown,,,,,");
  std::string shape;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) return shape + '?';
    const std::string line = text.substr(at, end - at);
    if (line == header)
      shape += 'H';
    else if (std::regex_match(line, sample))
      shape += 's';
    else if (std::regex_match(line, shutdown))
      shape += 'S';
    else
      shape += '?';
    at = end + 1;
  }
  return shape;
}

struct Trial {
  int signal_number = 0;
  double delay = 0;
  std::string log;
  std::string pidfile;  // the started command's child, for the runs that start one
  ChildProcess program;
  bool signalled = false;
};

TEST(ConsoleSignalFault, EveryLogStaysWholeWhereverTheSignalFalls) {
  const unsigned long long seed = fault_seed();
  SCOPED_TRACE("SPARKREC_FAULT_SEED=" + std::to_string(seed));
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> exponent(std::log(shortest_delay),
                                                  std::log(longest_delay));
  const pid_t target = start_process({"/bin/sleep", "600"});
  ASSERT_GT(target, 0);
  ASSERT_TRUE(wait_until_sleeping(target, 30));
  TempDir dir;
  // A SIGQUIT that kills a run before its handlers would leave a core file behind.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

  int stopped = 0, killed_early = 0, refused = 0;
  for (int first = 0; first < trial_count; first += trials_at_once) {
    std::vector<Trial> trials(trials_at_once);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < trials_at_once; ++i) {
      Trial& t = trials[i];
      const int n = first + i;
      t.signal_number = signals[n % 4];
      t.delay = std::exp(exponent(random));
      t.log = dir.file("log" + std::to_string(n) + ".csv");
      std::vector<std::string> what = {"--pid", std::to_string(target)};
      if (n % 8 >= 4) {
        t.pidfile = dir.file("child" + std::to_string(n) + ".pid");
        what = {"--cmd", "sleep 600 & echo $! > " + t.pidfile + "; wait"};
      }
      std::vector<std::string> argv = {SPARKREC_BINARY, "--logic", "run", "--logging", t.log};
      argv.insert(argv.end(), what.begin(), what.end());
      argv.insert(argv.end(), {"--interval", "0.01", "--samples", "100"});
      ASSERT_TRUE(t.program.start(argv));
    }
    // The signals go out at their moments; the delay is what is under test, not a wait.
    for (int sent = 0; sent < trials_at_once;) {
      const double now = std::chrono::duration<double>(Clock::now() - start).count();
      for (Trial& t : trials)
        if (!t.signalled && now >= t.delay) {
          signal_process(t.program.pid, t.signal_number);
          t.signalled = true;
          ++sent;
        }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    for (Trial& t : trials) {
      SCOPED_TRACE("signal " + std::to_string(t.signal_number) + " after " +
                   std::to_string(t.delay) + " s");
      ASSERT_TRUE(t.program.wait_exit(30)) << "still running after its signal";
      if (!t.pidfile.empty()) {
        const pid_t child = std::atoi(read_whole_file(t.pidfile).c_str());
        EXPECT_TRUE(child <= 0 || (kill(child, 0) != 0 && errno == ESRCH))
            << "the command's child " << child << " outlived the run";
      }
      const std::string text = read_whole_file(t.log);
      if (t.program.term_signal != 0) {
        // Killed before its handlers were installed: it had not opened the log yet.
        EXPECT_EQ(t.program.term_signal, t.signal_number);
        EXPECT_EQ(access(t.log.c_str(), F_OK), -1) << "a log was left by a killed run: " << text;
        ++killed_early;
        continue;
      }
      ++stopped;
      // Stopped by its handler, or finished just before the signal came.
      EXPECT_TRUE(t.program.exit_status == 128 + t.signal_number || t.program.exit_status == 0)
          << t.program.exit_status << "\n"
          << t.program.err;
      EXPECT_EQ(console_log_shape(text), "HsS") << text;
      // A signal that came before the command was started keeps it from starting: nothing was
      // sampled, and the run says so instead of reporting.
      if (!t.pidfile.empty() &&
          t.program.err == std::string(command_refused_line) + "\n") {
        EXPECT_EQ(t.program.exit_status, 128 + t.signal_number);
        EXPECT_EQ(t.program.out, "");
        EXPECT_EQ(read_whole_file(t.pidfile), "") << "the command ran";
        ++refused;
        continue;
      }
      EXPECT_NE(t.program.out.find(" samples over ~"), std::string::npos) << t.program.out;
    }
  }
  kill_and_reap_process(target);
  std::printf(
      "%d runs stopped by their handler (%d of them before their command started), %d killed "
      "before it (seed %llu)\n",
      stopped, refused, killed_early, seed);
}

}  // namespace
