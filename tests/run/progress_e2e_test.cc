// The live progress line of the built program, with its standard error on a real
// pseudo-terminal: it counts up as the samples come, follows the terminal's width, and is gone
// again before the report, after an interrupt and on error paths. Where it must not be drawn, the
// terminal gets what it gets without the feature; on a pipe, standard error is what it always
// was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "recorder/progress_text.h"
#include "recorder/report.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"
#include "tests/support/text_lines.h"
#include "tests/support/wait_until.h"

namespace {

const std::string erase = "\r\033[K";

// A sleeping process to record: it takes no CPU time, so every CPU figure is 0.0.
struct Sleeper {
  pid_t pid = start_process({"/bin/sleep", "120"});
  bool asleep = pid > 0 && wait_until_sleeping(pid, 30);
  ~Sleeper() { kill_and_reap_process(pid); }
  std::string id() const { return std::to_string(pid); }
};

enum class Output { Terminal, Pipe, DevFull };

// sparkrec with standard error on the program side of a pseudo-terminal of its own; standard
// output on the same terminal (as a user has it), a pipe, or /dev/full. The test keeps the
// program side open too, so what was written stays readable after the program has ended.
struct TerminalRun {
  Pty pty;
  pid_t pid = -1;
  std::string terminal;  // everything that reached the terminal
  std::string out;       // standard output, when it is a pipe
  int exit_status = -1;  // exit code, or 128 + signal
  int term_signal = 0;

  explicit TerminalRun(int columns) : pty(columns) {}
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  bool start(const std::vector<std::string>& args, Output output, const char* locale = "C.UTF-8",
             const char* term = "xterm") {
    int out_pipe[2] = {-1, -1};
    if (output == Output::Pipe && pipe2(out_pipe, O_CLOEXEC) != 0) return false;
    std::vector<std::string> strings = {SPARKREC_BINARY};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      const int null_fd = open("/dev/null", O_RDONLY);
      dup2(null_fd, 0);
      if (output == Output::Terminal) dup2(pty.slave, 1);
      if (output == Output::Pipe) dup2(out_pipe[1], 1);
      if (output == Output::DevFull) dup2(open("/dev/full", O_WRONLY), 1);
      dup2(pty.slave, 2);
      close(pty.master);
      close(pty.slave);
      signal(SIGINT, SIG_DFL);
      signal(SIGTERM, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      setenv("TERM", term, 1);
      setenv("LC_ALL", locale, 1);
      execv(argv[0], argv.data());
      _exit(127);
    }
    if (output == Output::Pipe) {
      close(out_pipe[1]);
      out_fd = out_pipe[0];
      fcntl(out_fd, F_SETFL, O_NONBLOCK);
    }
    return true;
  }

  // Waits until the terminal has received `text` (pumping standard output meanwhile).
  bool wait_for_terminal(const std::string& text) {
    return wait_until([&] {
      pump(5);
      return terminal.find(text) != std::string::npos;
    });
  }

  // Waits for the end, then takes everything the program wrote to the terminal.
  bool wait_exit(double timeout_seconds = 60) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
    while (pid > 0) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        term_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        pid = -1;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) return false;
      pump(10);
    }
    while (pump_out(0)) {
    }
    terminal += pty.drain_with_marker();
    return true;
  }

  ~TerminalRun() {
    if (pid > 0) kill_and_reap_process(pid);
    if (out_fd >= 0) close(out_fd);
  }

 private:
  int out_fd = -1;

  void pump(int timeout_ms) {
    pty.read_some(terminal, timeout_ms);
    pump_out(0);
  }
  // True while standard output had something to read.
  bool pump_out(int timeout_ms) { return out_fd >= 0 && read_available(out_fd, out, timeout_ms); }
};

struct SampleFigures {
  double cpu = 0;
  double rss_mb = 0;
};

// The figures of a report's sample lines, in order.
std::vector<SampleFigures> report_figures(const std::string& report) {
  std::vector<SampleFigures> figures;
  for (size_t at = 0; at < report.size();) {
    int number = 0;
    SampleFigures sample;
    if (std::sscanf(report.c_str() + at, "sample %d: cpu %lf%% rss %lf MB", &number, &sample.cpu,
                    &sample.rss_mb) == 3 &&
        number == static_cast<int>(figures.size()) + 1)
      figures.push_back(sample);
    const size_t end = report.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return figures;
}

// The line as the program draws it after sample `number`, with what `figures` holds of the
// count and the time.
std::string drawn_line(const std::vector<SampleFigures>& samples, int number,
                       ProgressFigures figures, int columns, bool utf8) {
  std::vector<double> cpu;
  for (int i = 0; i < number; ++i) cpu.push_back(samples[i].cpu);
  figures.sample = number;
  figures.cpu_percent = samples[number - 1].cpu;
  figures.rss_mb = samples[number - 1].rss_mb;
  figures.cpu = cpu.data();
  figures.cpu_count = number;
  return "\r" + format_progress_line(figures, columns, utf8) + "\033[K";
}

// After sample `number` of `total` taken `interval` apart.
std::string drawn_line(const std::vector<SampleFigures>& samples, int number, int total,
                       double interval, int columns, bool utf8) {
  ProgressFigures figures;
  figures.total = total;
  figures.seconds_left = (total - number) * interval;
  return drawn_line(samples, number, figures, columns, utf8);
}

// The same for a recording until its command ends, sample `number` taken `elapsed` seconds
// after the first; `total` is 0 without a bound.
std::string drawn_until_exit_line(const std::vector<SampleFigures>& samples, int number,
                                  long long total, double elapsed, int columns) {
  ProgressFigures figures;
  figures.total = total;
  figures.until_exit = true;
  figures.seconds_elapsed = elapsed;
  return drawn_line(samples, number, figures, columns, true);
}

// The line drawn against the one expected from the report's figures: the same text, and a
// sparkline each of whose blocks some figures within the report's rounding (a twentieth of a
// point either way) would give. The report rounds to a tenth of a percent; the program draws
// from the figures as read, in nanoseconds, so a small figure may fall a level or two away.
testing::AssertionResult drawn_like(const std::string& line, const std::string& expected,
                                    const std::vector<SampleFigures>& samples, int number) {
  const size_t text_end = line.rfind("  "), expected_end = expected.rfind("  ");
  if (text_end == std::string::npos || line.substr(0, text_end) != expected.substr(0, expected_end))
    return testing::AssertionFailure() << line << "\nexpected\n" << expected;
  // The blocks U+2581..U+2588 are E2 96 81..88.
  std::vector<int> drawn;
  for (size_t at = line.find("\xE2\x96", text_end); at != std::string::npos;
       at = line.find("\xE2\x96", at + 3))
    drawn.push_back(static_cast<unsigned char>(line[at + 2]) - 0x81);
  if (static_cast<int>(drawn.size()) != number)
    return testing::AssertionFailure() << line << "\nexpected\n" << expected;
  double maximum = 0;
  for (int i = 0; i < number; ++i) maximum = std::max(maximum, samples[i].cpu);
  for (int i = 0; i < number; ++i) {
    const double v = samples[i].cpu;
    const int lowest = sparkline_glyph_index(std::max(0.0, v - 0.05), maximum + 0.05);
    const int highest = sparkline_glyph_index(v + 0.05, std::max(v + 0.05, maximum - 0.05));
    if (drawn[i] < lowest || drawn[i] > highest)
      return testing::AssertionFailure() << "block " << i + 1 << " of " << line << "\nexpected\n"
                                         << expected;
  }
  return testing::AssertionSuccess();
}

// Every line the program drew, in order: the pieces between "\r" and "\033[K" that begin with
// "sampling".
std::vector<std::string> drawn_lines(const std::string& terminal) {
  std::vector<std::string> lines;
  for (size_t at = terminal.find("\rsampling "); at != std::string::npos;
       at = terminal.find("\rsampling ", at + 1)) {
    const size_t end = terminal.find("\033[K", at);
    if (end == std::string::npos) break;
    lines.push_back(terminal.substr(at, end + 3 - at));
  }
  return lines;
}

}  // namespace

TEST(ProgressOnTerminal, CountsUpAndIsErasedBeforeTheReport) {
  Sleeper sleeper;
  ASSERT_TRUE(sleeper.asleep);
  // Samples 0.3 s apart, so that the tenth-of-a-second limit lets every one be drawn.
  struct Case {
    const char* locale;
    bool utf8;
    std::vector<std::string> args;
  } cases[] = {
      {"C.UTF-8", true, {"--pid", sleeper.id(), "--samples", "4", "--interval", "0.3"}},
      {"C", false, {"--pid", sleeper.id(), "--samples", "4", "--interval", "0.3"}},
      {"C.UTF-8",
       true,
       {"--logic", "run", "--pid", sleeper.id(), "--samples", "4", "--interval", "0.3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.args[0]);
    TerminalRun run(80);
    SKIP_WITHOUT_PTY(run.pty);
    ASSERT_TRUE(run.start(c.args, Output::Terminal, c.locale));
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(run.exit_status, 0);
    // The report follows the erased line; nothing of the line is left before it.
    const size_t report_at = run.terminal.find("sample 1: ");
    ASSERT_NE(report_at, std::string::npos) << run.terminal;
    const std::string report = run.terminal.substr(report_at);
    const std::vector<SampleFigures> samples = report_figures(report);
    ASSERT_EQ(samples.size(), 4u) << report;
    std::string expected;
    for (int number = 1; number <= 4; ++number)
      expected += drawn_line(samples, number, 4, 0.3, 79, c.utf8);
    EXPECT_EQ(run.terminal, expected + erase + report);
    EXPECT_NE(report.find("\ncpu%: "), std::string::npos) << report;
  }
}

TEST(ProgressOnTerminal, FollowsTheTerminalsWidth) {
  Sleeper sleeper;
  ASSERT_TRUE(sleeper.asleep);
  TerminalRun run(40);
  SKIP_WITHOUT_PTY(run.pty);
  ASSERT_TRUE(
      run.start({"--pid", sleeper.id(), "--samples", "1000", "--interval", "0.2"}, Output::Pipe));
  ASSERT_TRUE(run.wait_for_terminal("\033[K"));
  run.pty.resize(100);
  // A line wider than the first terminal's 39 columns: the new width was read.
  ASSERT_TRUE(run.wait_for_terminal("s left"));
  ASSERT_EQ(signal_process(run.pid, SIGTERM), 0);
  ASSERT_TRUE(run.wait_exit());
  EXPECT_EQ(run.exit_status, 128 + SIGTERM);

  const std::vector<SampleFigures> samples = report_figures(run.out);
  const std::vector<std::string> lines = drawn_lines(run.terminal);
  ASSERT_GE(lines.size(), 2u) << run.terminal;
  ASSERT_LE(lines.size(), samples.size()) << run.out;
  EXPECT_EQ(lines[0], drawn_line(samples, 1, 1000, 0.2, 39, true));
  // Each line fits the width the terminal had when it was drawn: 39 columns, then 99.
  bool widened = false;
  for (size_t i = 1; i < lines.size(); ++i) {
    const int number = std::atoi(lines[i].c_str() + std::strlen("\rsampling "));
    ASSERT_GE(number, 1);
    ASSERT_LE(number, static_cast<int>(samples.size()));
    if (!widened && lines[i] == drawn_line(samples, number, 1000, 0.2, 39, true)) continue;
    widened = true;
    EXPECT_EQ(lines[i], drawn_line(samples, number, 1000, 0.2, 99, true));
  }
  EXPECT_TRUE(widened);
  EXPECT_TRUE(run.terminal.ends_with(lines.back() + erase)) << run.terminal;
}

// Recording a command to its end, the line shows the time since the first sample and no time
// left, with the total only when --samples gave a bound; then it is erased, and the summary of
// the command follows.
TEST(ProgressOnTerminal, UntilExitShowsTheTimeSoFar) {
  for (long long total : {0LL, 50LL}) {
    SCOPED_TRACE(total);
    TempDir dir;
    std::vector<std::string> args = {"--until-exit", "--cmd", "sleep 1.4", "--interval", "0.3",
                                     "--save", dir.file("run.csv")};
    if (total > 0) {
      args.push_back("--samples");
      args.push_back(std::to_string(total));
    }
    TerminalRun run(80);
    SKIP_WITHOUT_PTY(run.pty);
    ASSERT_TRUE(run.start(args, Output::Pipe));
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(run.exit_status, 0);
    const std::vector<SampleFigures> samples = report_figures(run.out);
    ASSERT_GE(samples.size(), 4u) << run.out;
    // Each sample's time, as the saved file has it to the millisecond.
    std::vector<double> elapsed;
    for (const std::string& row : lines_of(read_whole_file(dir.file("run.csv")))) {
      double seconds = 0;
      if (std::sscanf(row.c_str(), "%*d,%lf", &seconds) == 1) elapsed.push_back(seconds);
    }
    ASSERT_EQ(elapsed.size(), samples.size());

    const std::vector<std::string> lines = drawn_lines(run.terminal);
    ASSERT_GE(lines.size(), 3u) << run.terminal;
    int previous = 0;
    for (const std::string& line : lines) {
      const int number = std::atoi(line.c_str() + std::strlen("\rsampling "));
      ASSERT_GT(number, previous) << line;
      ASSERT_LE(number, static_cast<int>(samples.size())) << line;
      previous = number;
      EXPECT_TRUE(drawn_like(line,
                             drawn_until_exit_line(samples, number, total, elapsed[number - 1], 79),
                             samples, number));
      EXPECT_EQ(line.find(" left"), std::string::npos) << line;
    }
    EXPECT_NE(run.terminal.find(" 1s elapsed"), std::string::npos) << run.terminal;
    const size_t erased = run.terminal.rfind(erase);
    ASSERT_NE(erased, std::string::npos);
    // The summary, on as many lines of the 80 columns as it takes.
    EXPECT_TRUE(matches(run.terminal.substr(erased + erase.size()),
                        R"(sparkrec: sleep 1\.4: exited 0 after [0-9.]+ s, .*\n(\S.*\n)*)"))
        << run.terminal;
  }
}

// The summary's command is shortened to the terminal standard error is on, and kept whole on a
// pipe.
TEST(ProgressOnTerminal, TheSummaryFitsItsCommandToTheTerminal) {
  const std::string command = "exit 0 # " + std::string(100, 'x');
  TerminalRun run(60);
  SKIP_WITHOUT_PTY(run.pty);
  ASSERT_TRUE(run.start({"--cmd", command, "--interval", "0.1"}, Output::Pipe));
  ASSERT_TRUE(run.wait_exit());
  EXPECT_EQ(run.exit_status, 0);
  const size_t erased = run.terminal.rfind(erase);
  ASSERT_NE(erased, std::string::npos) << run.terminal;
  // Shortened, the command keeps half the columns; the words, too many for the rest of the line,
  // go on to lines of their own, none wider than the terminal.
  const std::string summary = run.terminal.substr(erased + erase.size());
  EXPECT_TRUE(matches(summary, "sparkrec: exit 0 # " + std::string(18, 'x') +
                                   R"(\.\.\.:\nexited 0 after .*\n(\S.*\n)*)"))
      << run.terminal;
  for (const std::string& line : lines_of(summary)) EXPECT_LE(code_points(line), 60) << line;
  const ProgramRun piped = run_program(SPARKREC_BINARY, {"--cmd", command, "--interval", "0.1"});
  EXPECT_TRUE(piped.err.starts_with("sparkrec: " + command + ": exited 0 after ")) << piped.err;
}

// An interrupt in the middle of a long interval: the line goes with the sampling, before the
// started command is stopped and the report printed.
TEST(ProgressOnTerminal, InterruptErasesTheLine) {
  for (int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    TerminalRun run(80);
    SKIP_WITHOUT_PTY(run.pty);
    ASSERT_TRUE(run.start({"--cmd", "exec sleep 100", "--interval", "30", "--samples", "100"},
                          Output::Pipe));
    ASSERT_TRUE(run.wait_for_terminal("\033[K"));
    ASSERT_EQ(signal_process(run.pid, signal_number), 0);
    ASSERT_TRUE(run.wait_exit(20)) << "still running well into its 30-second interval";
    EXPECT_EQ(run.exit_status, 128 + signal_number);
    const std::vector<SampleFigures> samples = report_figures(run.out);
    ASSERT_EQ(samples.size(), 1u) << run.out;
    // Then only the summary of the stopped command.
    const std::string line = drawn_line(samples, 1, 100, 30, 79, true) + erase;
    ASSERT_TRUE(run.terminal.starts_with(line)) << run.terminal;
    EXPECT_TRUE(matches(run.terminal.substr(line.size()),
                        "sparkrec: exec sleep 100: still running after 1 sample "
                        R"(\([0-9.]+ s\), stopped\n)"))
        << run.terminal;
  }
}

// The line is erased on the way out also when the report cannot be written, and when the
// process goes away in the middle of the recording; what follows is what a run without the line
// shows.
TEST(ProgressOnTerminal, ErrorPathsLeaveOnlyTheirMessages) {
  {
    Sleeper sleeper;
    ASSERT_TRUE(sleeper.asleep);
    TerminalRun run(80);
    SKIP_WITHOUT_PTY(run.pty);
    ASSERT_TRUE(
        run.start({"--pid", sleeper.id(), "--samples", "2", "--interval", "0.2"}, Output::DevFull));
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(run.exit_status, 1);
    const std::string message =
        std::string("sparkrec: write error: ") + std::strerror(ENOSPC) + "\n";
    ASSERT_TRUE(run.terminal.ends_with(erase + message)) << run.terminal;
    EXPECT_EQ(drawn_lines(run.terminal).size(), 2u) << run.terminal;
  }
  {
    // The recorded process is gone after its second sample or so.
    Sleeper sleeper;
    ASSERT_TRUE(sleeper.asleep);
    TerminalRun run(80);
    SKIP_WITHOUT_PTY(run.pty);
    ASSERT_TRUE(
        run.start({"--pid", sleeper.id(), "--samples", "20", "--interval", "0.3"}, Output::Pipe));
    ASSERT_TRUE(run.wait_for_terminal("\rsampling  2/20 "));
    kill_and_reap_process(sleeper.pid);
    sleeper.pid = -1;
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(run.exit_status, 0);
    const std::vector<SampleFigures> samples = report_figures(run.out);
    ASSERT_GE(samples.size(), 2u) << run.out;
    ASSERT_LT(samples.size(), 20u) << run.out;
    std::string expected;
    for (int number = 1; number <= static_cast<int>(samples.size()); ++number)
      expected += drawn_line(samples, number, 20, 0.3, 79, true);
    EXPECT_EQ(run.terminal, expected + erase);
  }
  {
    TerminalRun run(80);
    SKIP_WITHOUT_PTY(run.pty);
    ASSERT_TRUE(run.start({"--pid", "2147483647", "--samples", "2"}, Output::Pipe));
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.terminal, "sparkrec: no samples (process 2147483647 gone?)\n");
  }
}

// With samples far more often than ten a second, the line is still redrawn only about ten times
// a second.
TEST(ProgressOnTerminal, ShortIntervalsAreDrawnAtMostTenTimesASecond) {
  Sleeper sleeper;
  ASSERT_TRUE(sleeper.asleep);
  TerminalRun run(80);
  SKIP_WITHOUT_PTY(run.pty);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(
      run.start({"--pid", sleeper.id(), "--samples", "400", "--interval", "0.002"}, Output::Pipe));
  ASSERT_TRUE(run.wait_exit());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(report_figures(run.out).size(), 400u);
  const size_t lines = drawn_lines(run.terminal).size();
  EXPECT_GE(lines, 1u);
  EXPECT_LE(static_cast<double>(lines), seconds * 10 + 1) << run.terminal;
  EXPECT_TRUE(run.terminal.ends_with("\033[K" + erase)) << run.terminal;
}

// --quiet, wherever it is given, the selftest and the example recording draw nothing: the
// terminal gets what it got before there was a line.
TEST(ProgressOnTerminal, QuietSelftestAndExampleDrawNothing) {
  Sleeper sleeper;
  ASSERT_TRUE(sleeper.asleep);
  const std::vector<std::string> record = {"--pid", sleeper.id(), "--samples",
                                           "3",     "--interval", "0.2"};
  auto with = [&](std::vector<std::string> head) {
    head.insert(head.end(), record.begin(), record.end());
    return head;
  };
  struct Case {
    std::vector<std::string> args;
    const char* term;
  } cases[] = {
      {with({"--quiet"}), "xterm"},
      {with({"--logic", "run", "--quiet"}), "xterm"},
      {with({"--quiet", "--logic", "run"}), "xterm"},
      {with({"--logic", "run", "--verbose", "--quiet"}), "xterm"},
      {record, "dumb"},
      {{"--selftest"}, "xterm"},
      {{"--logic", "selftest"}, "xterm"},
      {{"--logic", "mock"}, "xterm"},
  };
  for (const Case& c : cases) {
    std::string name = std::string("TERM=") + c.term;
    for (const std::string& arg : c.args) name += " " + arg;
    SCOPED_TRACE(name);
    TerminalRun run(80);
    SKIP_WITHOUT_PTY(run.pty);
    ASSERT_TRUE(run.start(c.args, Output::Pipe, "C.UTF-8", c.term));
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.terminal, "");
    EXPECT_NE(run.out.find("\ncpu%: "), std::string::npos) << run.out;
  }
}

// On a pipe nothing of the line is written, also with TERM and a UTF-8 locale that would draw it
// on a terminal.
TEST(ProgressOnTerminal, PipeGetsExactlyTheDiagnostics) {
  Sleeper sleeper;
  ASSERT_TRUE(sleeper.asleep);
  ScopedEnv term("TERM", "xterm");
  ScopedEnv locale("LC_ALL", "C.UTF-8");
  const std::vector<std::string> record = {"--pid", sleeper.id(), "--samples",
                                           "3",     "--interval", "0.2"};
  std::vector<std::string> verbose = {"--logic", "run", "--verbose"};
  verbose.insert(verbose.end(), record.begin(), record.end());
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int exit_code;
  } cases[] = {
      {record, "", 0},
      {verbose, "sparkrec: console options: logging=off interval=0.2s verbosity=1\n", 0},
      {{"--pid", "2147483647", "--samples", "2"},
       "sparkrec: no samples (process 2147483647 gone?)\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ProgramRun run = run_program(SPARKREC_BINARY, c.args);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exit_code, c.exit_code);
    if (c.exit_code == 0) {
      EXPECT_EQ(report_figures(run.out).size(), 3u) << run.out;
    }
  }
}

namespace {

// The columns a line of UTF-8 text takes, one a character.
int columns_of(const std::string& line) {
  int columns = 0;
  for (char byte : line) columns += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return columns;
}

// The glyphs of a report row: what stands between "LABEL " and "  max".
int row_glyphs(const std::string& row) {
  const size_t end = row.rfind("  max ");
  return end == std::string::npos || end < 6 ? -1 : columns_of(row.substr(6, end - 6));
}

struct FittedReport {
  long long samples = 0, per_glyph = 0;
  int lines = 0;  // sample lines
  std::vector<std::string> rows;
};

FittedReport read_report(const std::string& text) {
  FittedReport report;
  for (std::string line : lines_of(text)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("sample ")) ++report.lines;
    if (line.starts_with("cpu%: ") || line.starts_with("rss : ")) report.rows.push_back(line);
    if (line.starts_with("process ")) {
      std::sscanf(line.c_str(), "process %*d, %lld samples", &report.samples);
      const size_t at = line.find(", 1 glyph = ");
      if (at != std::string::npos) report.per_glyph = std::atoll(line.c_str() + at + 12);
    }
  }
  return report;
}

}  // namespace

// A recording to its end with far more samples than a row has room for: the rows fit the
// terminal standard output is on, or 80 columns on a pipe, each glyph the number of samples the
// header says; every sample keeps its line.
TEST(ReportOnTerminal, LongRowsFitTheWidth) {
  struct Case {
    Output output;
    int columns;  // of the terminal
    int fitted;   // what the rows must fit
  } cases[] = {{Output::Terminal, 80, 80}, {Output::Terminal, 200, 200}, {Output::Pipe, 200, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    TerminalRun run(c.columns);
    SKIP_WITHOUT_PTY(run.pty);
    ASSERT_TRUE(
        run.start({"--until-exit", "--cmd", "sleep 1.5", "--interval", "0.002"}, c.output));
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(run.exit_status, 0);
    // On the terminal the report follows the erased progress line.
    const size_t erased = run.terminal.rfind(erase);
    const FittedReport report =
        read_report(c.output == Output::Pipe || erased == std::string::npos
                        ? run.out
                        : run.terminal.substr(erased + erase.size()));
    ASSERT_GT(report.samples, 250) << "too few samples for the test";
    EXPECT_EQ(report.lines, report.samples);
    ASSERT_EQ(report.rows.size(), 2u);
    ASSERT_GT(report.per_glyph, 1);
    for (const std::string& row : report.rows) {
      EXPECT_LE(columns_of(row), c.fitted) << row;
      // As many glyphs as spans of that many samples, and the row well filled.
      EXPECT_EQ(row_glyphs(row), (report.samples + report.per_glyph - 1) / report.per_glyph);
      EXPECT_GT(row_glyphs(row), (c.fitted - 20) / 2) << row;
    }
  }
}

// Twenty samples are drawn as ever, one glyph each; without --until-exit a row has a glyph per
// sample, however long.
TEST(ReportOnTerminal, ShortOrBoundedRowsAreUnchanged) {
  Sleeper sleeper;
  ASSERT_TRUE(sleeper.asleep);
  struct Case {
    std::vector<std::string> args;
    int glyphs;
  } cases[] = {
      {{"--until-exit", "--pid", sleeper.id(), "--samples", "20", "--interval", "0.01"}, 20},
      {{"--pid", sleeper.id(), "--samples", "300", "--interval", "0.002"}, 300},
  };
  for (const Case& c : cases) {
    TerminalRun run(80);
    SKIP_WITHOUT_PTY(run.pty);
    ASSERT_TRUE(run.start(c.args, Output::Terminal));
    ASSERT_TRUE(run.wait_exit());
    EXPECT_EQ(run.exit_status, 0);
    const FittedReport report = read_report(run.terminal);
    EXPECT_EQ(report.per_glyph, 0) << run.terminal;
    ASSERT_EQ(report.rows.size(), 2u);
    for (const std::string& row : report.rows) EXPECT_EQ(row_glyphs(row), c.glyphs) << row;
  }
}

// Ten rewrites of the line while the command goes from idle to a processor's worth and back and
// the count from one digit to two: each field and the sparkline start in the same column in
// every one.
TEST(ProgressOnTerminal, FieldsKeepTheirColumnsAsFiguresChange) {
  TerminalRun run(120);
  SKIP_WITHOUT_PTY(run.pty);
  ASSERT_TRUE(run.start({"--cmd", "sleep 0.7; timeout 1.2 sha256sum /dev/zero; sleep 9",
                         "--interval", "0.25", "--samples", "14"},
                        Output::Pipe));
  ASSERT_TRUE(run.wait_exit());
  EXPECT_EQ(run.exit_status, 0);
  const std::vector<std::string> lines = drawn_lines(run.terminal);
  ASSERT_GE(lines.size(), 10u) << run.terminal;
  std::vector<size_t> columns;
  std::set<std::string> cpu_figures;
  for (size_t i = 0; i < 10; ++i) {
    const std::string& line = lines[i];
    SCOPED_TRACE(line);
    const std::vector<size_t> at = {line.find(" cpu "), line.find("%  rss "), line.find(" MB "),
                                    line.find(" left  ")};
    for (size_t place : at) ASSERT_NE(place, std::string::npos);
    cpu_figures.insert(line.substr(at[0], at[1] - at[0]));
    if (columns.empty()) columns = at;
    EXPECT_EQ(at, columns);
  }
  // The figures did change: idle, busy and the count past 9.
  EXPECT_GE(cpu_figures.size(), 2u) << run.terminal;
  EXPECT_NE(run.terminal.find("\rsampling 10/14 "), std::string::npos) << run.terminal;
}

// At 80 columns the summary of a tree takes more than one line: each within the width, starting
// and ending clean, and together the one line a pipe gets.
TEST(ProgressOnTerminal, TheSummaryWrapsAtClausesOnEightyColumns) {
  TerminalRun run(80);
  SKIP_WITHOUT_PTY(run.pty);
  ASSERT_TRUE(run.start({"--until-exit", "--cmd", "sleep 0.4 & sleep 0.6; wait", "--interval",
                         "0.1"},
                        Output::Pipe));
  ASSERT_TRUE(run.wait_exit());
  EXPECT_EQ(run.exit_status, 0);
  const size_t erased = run.terminal.rfind(erase);
  ASSERT_NE(erased, std::string::npos) << run.terminal;
  const std::vector<std::string> lines = lines_of(run.terminal.substr(erased + erase.size()));
  ASSERT_GE(lines.size(), 2u) << run.terminal;
  std::string joined;
  for (const std::string& line : lines) {
    EXPECT_LE(code_points(line), 80) << line;
    EXPECT_FALSE(line.empty() || line.front() == ' ' || line.back() == ' ') << line;
    joined += (joined.empty() ? "" : " ") + line;
  }
  EXPECT_TRUE(joined.starts_with("sparkrec: sleep 0.4 & sleep 0.6; wait: exited 0 after "))
      << joined;
}
