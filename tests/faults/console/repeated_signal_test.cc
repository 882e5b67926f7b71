// A stop signal sent twice, on the built program recording a thousand-member tree that ignores
// SIGTERM: by timeout(1) to its child and then to its process group (and with --foreground to
// the child only), by kill to the pid and then to the group, and twice to the pid 1 ms and 1 s
// apart. However the pair falls, the program ends with 128 + SIGTERM after writing its whole
// report, the summary line (the shell ignores SIGTERM, so it was still running: "stopped") and
// the saved CSV, and nothing of the tree is left.
//
// Each case runs a few times; SPARKREC_SIGNAL_RUNS=N runs each N times (a loop by hand).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/external_tools.h"
#include "tests/support/process_flood.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"
#include "tests/support/wait_until.h"

namespace {

constexpr int members = 1000;

int runs_per_case() {
  if (const char* given = std::getenv("SPARKREC_SIGNAL_RUNS")) return std::max(1, std::atoi(given));
  return 2;
}

enum class Sender { Timeout, TimeoutForeground, PidThenGroup, PidTwice };

struct Case {
  const char* what;
  Sender sender;
  int apart_ms;  // between the two signals of a pair sent here
};

// The sample count of the report's header, or -1 when the report is not whole: every sample
// line in order, the header, and both sparkline rows after it.
int whole_report_samples(const std::string& out) {
  const std::vector<std::string> lines = lines_of(out);
  int samples = 0;
  size_t at = 0;
  for (; at < lines.size() && lines[at].starts_with("sample "); ++at) {
    int number = 0;
    if (std::sscanf(lines[at].c_str(), "sample %d:", &number) != 1 || number != samples + 1)
      return -1;
    ++samples;
  }
  if (at + 3 != lines.size()) return -1;
  int pid = 0;
  long long header_samples = 0;
  if (std::sscanf(lines[at].c_str(), "process %d, %lld samples over", &pid, &header_samples) != 2 ||
      header_samples != samples)
    return -1;
  if (!lines[at + 1].starts_with("cpu%: ") || !lines[at + 2].starts_with("rss : ")) return -1;
  return samples;
}

// The rows of the saved CSV when it is whole: its header, then rows numbered from 1, each with
// its five fields and its line end; -1 otherwise.
int whole_csv_rows(const std::string& text) {
  if (text.empty() || text.back() != '\n') return -1;
  const std::vector<std::string> lines = lines_of(text);
  if (lines.empty() || lines[0] != "sample,elapsed_s,cpu_percent,rss_kb,processes") return -1;
  for (size_t i = 1; i < lines.size(); ++i) {
    int number = 0;
    if (std::sscanf(lines[i].c_str(), "%d,", &number) != 1 || number != static_cast<int>(i))
      return -1;
    int commas = 0;
    for (char c : lines[i]) commas += c == ',';
    if (commas != 4) return -1;
  }
  return static_cast<int>(lines.size()) - 1;
}

void run_case(const Case& c, const std::string& timeout_tool, const std::string& setsid_tool) {
  ProcessFlood flood;
  const std::string sleeper = flood.tagged("/bin/sleep", "sleep");
  const std::string saved = flood.dir.file("run.csv");
  const std::string tree = "trap '' TERM; i=0; while [ $i -lt " + std::to_string(members) +
                           " ]; do " + sleeper + " 600 & i=$((i+1)); done; wait";
  std::string launcher;
  switch (c.sender) {
    case Sender::Timeout:
      launcher = timeout_tool + " 600 ";
      break;
    case Sender::TimeoutForeground:
      launcher = timeout_tool + " --foreground 600 ";
      break;
    case Sender::PidThenGroup:
    case Sender::PidTwice:
      // A group of its own, led by the program, as a shell's job control gives it.
      launcher = setsid_tool + " ";
      break;
  }
  ChildProcess program;
  ASSERT_TRUE(program.start({"/bin/bash", "-c",
                             flood.limit(members + 100) + "; exec " + launcher +
                                 "\"$0\" \"$@\"",
                             SPARKREC_BINARY, "--cmd", tree, "--until-exit", "--interval",
                             "0.05", "--save", saved}));
  std::vector<pid_t> found;
  ASSERT_TRUE(wait_until(
      [&] { return (found = flood.tagged_processes()).size() == members || !program.running(); },
      120))
      << found.size() << " members started";
  ASSERT_TRUE(program.running()) << "ended before its signals: " << program.err;
  switch (c.sender) {
    case Sender::Timeout:
    case Sender::TimeoutForeground:
      // timeout passes a SIGTERM it gets on as it would its own at the end of the time: to the
      // program, and without --foreground then to its process group.
      ASSERT_EQ(kill(program.pid, SIGTERM), 0);
      break;
    case Sender::PidThenGroup:
      ASSERT_EQ(kill(program.pid, SIGTERM), 0);
      ASSERT_EQ(kill(-program.pid, SIGTERM), 0);
      break;
    case Sender::PidTwice:
      ASSERT_EQ(kill(program.pid, SIGTERM), 0);
      // The gap between the two is what is under test.
      std::this_thread::sleep_for(std::chrono::milliseconds(c.apart_ms));
      ASSERT_EQ(kill(program.pid, SIGTERM), 0);
      break;
  }
  ASSERT_TRUE(program.wait_exit(120)) << "still running after its signals";
  // timeout ends with its child's status; a child killed by a signal would end timeout by it.
  EXPECT_EQ(program.term_signal, 0) << program.err;
  EXPECT_EQ(program.exit_status, 128 + SIGTERM) << program.err;
  const int samples = whole_report_samples(program.out);
  EXPECT_GT(samples, 0) << "the report is not whole:\n" << program.out;
  EXPECT_EQ(whole_csv_rows(read_whole_file(saved)), samples) << read_whole_file(saved);
  int summaries = 0;
  for (const std::string& line : lines_of(program.err))
    summaries += line.starts_with("sparkrec: ") && line.ends_with("), stopped");
  EXPECT_EQ(summaries, 1) << program.err;
  EXPECT_TRUE(wait_until([&] { return flood.tagged_processes().empty(); }, 30))
      << "members outlived the program";
}

TEST(RepeatedStopSignal, EveryPairKeepsTheWholeRecording) {
  const std::string timeout_tool = find_tool("timeout");
  const std::string setsid_tool = find_tool("setsid");
  if (timeout_tool.empty() || setsid_tool.empty()) GTEST_SKIP() << "needs timeout and setsid";
  const Case cases[] = {
      {"timeout", Sender::Timeout, 0},
      {"timeout --foreground", Sender::TimeoutForeground, 0},
      {"kill of the pid, then of the group", Sender::PidThenGroup, 0},
      {"two signals 1 ms apart", Sender::PidTwice, 1},
      {"two signals 1 s apart", Sender::PidTwice, 1000},
  };
  const int runs = runs_per_case();
  for (const Case& c : cases)
    for (int run = 0; run < runs; ++run) {
      SCOPED_TRACE(std::string(c.what) + ", run " + std::to_string(run + 1));
      run_case(c, timeout_tool, setsid_tool);
      if (testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace
