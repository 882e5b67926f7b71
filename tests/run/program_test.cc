// The built program, run as a user would run it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "recorder/example_recording.h"
#include "run/recorder_usage.h"
#include "run/run_recorder.h"
#include "tests/support/child_process.h"
#include "tests/support/in_child.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"
#include "tests/support/text_lines.h"
#include "tests/support/wait_until.h"

static ProgramRun sparkrec(const std::vector<std::string>& args,
                           const ProgramOptions& options = {}) {
  return run_program(SPARKREC_BINARY, args, options);
}

// A sleeping process the test owns, ended when the test ends.
struct Sleeper {
  pid_t pid = start_process({"/bin/sleep", "60"});
  bool asleep = pid > 0 && wait_until_sleeping(pid, 30);
  ~Sleeper() { kill_and_reap_process(pid); }
  std::string id() const { return std::to_string(pid); }
};

static std::vector<double> cpu_figures(const std::string& text) {
  std::vector<double> figures;
  for (size_t at = 0; (at = text.find("sample ", at)) != std::string::npos; ++at) {
    int index = 0;
    double cpu = 0;
    if (std::sscanf(text.c_str() + at, "sample %d: cpu %lf%%", &index, &cpu) == 2)
      figures.push_back(cpu);
  }
  return figures;
}

// The text with every number and every sparkline glyph replaced, to compare two runs' form.
static std::string shape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= '0' && c <= '9') {
      if (out.empty() || out.back() != '#') out += '#';
      while (i + 1 < text.size() &&
             (std::isdigit(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '.'))
        ++i;
    } else if (c == 0xE2 && i + 2 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0x96) {
      out += 'g';
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

TEST(Program, LogicMockPrintsTheExampleRecording) {
  ProgramRun run = sparkrec({"--logic", "mock", "ignored"});
  EXPECT_EQ(run.out, make_example_recording().text);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
}

TEST(Program, LogicWithoutAKnownCommandIsAUsageError) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--logic"}, {"--logic", "bogus"}, {"--logic", "MOCK"}}) {
    ProgramRun run = sparkrec(args);
    EXPECT_EQ(run.out, "") << args.back();
    EXPECT_EQ(run.err, "sparkrec: unknown logic command\n") << args.back();
    EXPECT_EQ(run.exit_code, 2) << args.back();
  }
}

TEST(Program, LogicSelftestSamplesItself) {
  ProgramRun run = sparkrec({"--logic", "selftest"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find(", 3 samples over ~0.3s\n"), std::string::npos) << run.out;
  EXPECT_TRUE(run.out.ends_with("selftest: ok (3 samples plotted)\n")) << run.out;
}

TEST(Program, LogicRunMatchesTheConsoleRun) {
  Sleeper sleeper;
  ASSERT_TRUE(sleeper.asleep);
  std::vector<std::string> args = {"--pid", sleeper.id(), "--samples", "3", "--interval", "0.1"};
  ProgramRun console = sparkrec(args);
  args.insert(args.begin(), {"--logic", "run"});
  ProgramRun scripted = sparkrec(args);
  EXPECT_EQ(console.exit_code, 0);
  EXPECT_EQ(scripted.exit_code, 0);
  EXPECT_EQ(shape(scripted.out), shape(console.out));
  EXPECT_EQ(shape(console.out),
            "sample #: cpu #% rss # MB\nsample #: cpu #% rss # MB\nsample #: cpu #% rss # MB\n"
            "process #, # samples over ~#s\ncpu%: ggg  max # %\nrss : ggg  max # MB\n");
  EXPECT_NE(console.out.find("process " + sleeper.id() + ", 3 samples over ~0.3s\n"),
            std::string::npos);
  EXPECT_EQ(scripted.err, console.err);
}

// The command stops once it has had a second of processor time (perl, which Debian always has,
// reads its own), however long a loaded machine takes to give it that; the recording ends with it,
// its last sample at the command's end, so each figure is weighed by its own span from --save.
TEST(Program, BusyCommandReadsWhatItUsed) {
  TempDir dir;
  const std::string saved = dir.file("run.csv");
  const double before = reaped_children_cpu_seconds();
  ProgramRun run = sparkrec({"--cmd", "perl -e 'do { @t = times } while $t[0] + $t[1] < 1'",
                             "--interval", "0.2", "--samples", "600", "--save", saved});
  const double used = reaped_children_cpu_seconds() - before;  // sparkrec and its command
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::vector<double> cpu = cpu_figures(run.out);
  ASSERT_GE(cpu.size(), 4u) << run.out;
  ASSERT_LT(cpu.size(), 600u) << "the command did not end:\n" << run.out;
  EXPECT_EQ(cpu[0], 0.0);
  struct Row {
    double elapsed = 0, cpu = 0;
    int processes = 0;
  };
  std::vector<Row> rows;
  for (const std::string& line : lines_of(read_whole_file(saved))) {
    // sample,elapsed_s,cpu_percent,rss_kb,processes; the first sample's CPU cell is empty.
    Row row;
    long rss_kb = 0;
    int sample = 0;
    if (std::sscanf(line.c_str(), "%d,%lf,%lf,%ld,%d", &sample, &row.elapsed, &row.cpu, &rss_kb,
                    &row.processes) == 5 ||
        std::sscanf(line.c_str(), "%d,%lf,,%ld,%d", &sample, &row.elapsed, &rss_kb,
                    &row.processes) == 4)
      rows.push_back(row);
  }
  ASSERT_EQ(rows.size(), cpu.size()) << read_whole_file(saved);
  // The machine is shared, so the share the loop got is not known; what it got is.
  const double tick = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  double recorded = 0;
  for (size_t j = 1; j < rows.size(); ++j) {
    const double span = rows[j].elapsed - rows[j - 1].elapsed;
    ASSERT_GT(span, 0) << read_whole_file(saved);
    recorded += rows[j].cpu / 100.0 * span;
    // One processor, give or take a clock tick of each member at either end.
    const int members = rows[j].processes + rows[j - 1].processes;
    EXPECT_LE(rows[j].cpu, 100.0 + members * 100.0 * tick / span + 0.1) << run.out;
  }
  EXPECT_GT(used, 0.2) << run.out;
  EXPECT_GT(recorded, 0.7 * used - 0.1) << run.out;
  EXPECT_LT(recorded, 1.2 * used + 0.05) << run.out;
}

// Passes once sampling fills the recording's names.
TEST(Program, ByProcessTableFollowsTheReportOnStandardError) {
  ProgramRun run = sparkrec({"--cmd", "sleep 0.2; yes > /dev/null", "--interval", "0.1",
                             "--samples", "10", "--by-process"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("\ncpu%: "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("processes"), std::string::npos) << "the table is not in the report";
  const std::vector<std::string> lines = lines_of(run.err);
  const auto header = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return std::regex_match(line, std::regex("name +processes +CPU s +share +peak RSS +largest RSS"));
  });
  ASSERT_NE(header, lines.end()) << run.err;
  // yes kept a processor busy for most of a second; the shell and sleep hardly used one.
  std::vector<std::string> names;
  double shares = 0;
  for (auto row = header + 1; row != lines.end(); ++row) {
    char name[64];
    int processes = 0;
    double cpu = 0;
    double share = 0;
    if (std::sscanf(row->c_str(), "%63s %d %lf %lf%%", name, &processes, &cpu, &share) != 4) break;
    EXPECT_GE(processes, 1) << *row;
    EXPECT_EQ(row->size(), header->size()) << *row;
    names.push_back(name);
    shares += share;
  }
  ASSERT_FALSE(names.empty()) << run.err;
  EXPECT_EQ(names[0], "yes") << run.err;
  EXPECT_NE(std::find(names.begin(), names.end(), "sleep"), names.end()) << run.err;
  EXPECT_NEAR(shares, 100.0, 0.1 * static_cast<double>(names.size()) + 0.05) << run.err;
}

TEST(Program, RssIsTheProcessVmRSS) {
  Sleeper sleeper;
  ASSERT_TRUE(sleeper.asleep);
  long before = status_rss_kb(sleeper.pid);
  ProgramRun run = sparkrec({"--pid", sleeper.id(), "--samples", "1"});
  long after = status_rss_kb(sleeper.pid);
  ASSERT_GT(before, 0);
  ASSERT_EQ(before, after) << "the process changed size while sampled";
  char expected[64];
  std::snprintf(expected, sizeof expected, "sample 1: cpu 0.0%% rss %.1f MB\n", before / 1024.0);
  EXPECT_TRUE(run.out.starts_with(expected)) << run.out;
  EXPECT_EQ(run.exit_code, 0);
}

// --logging keeps a two-token --interval for the window's log: the samples stay 0.5 s apart, no
// log is written, and one line says so (not with --quiet).
TEST(Program, LoggingBesideAnIntervalSaysWhatTheIntervalIs) {
  Sleeper sleeper;
  ASSERT_TRUE(sleeper.asleep);
  TempDir dir;
  const std::string note =
      "sparkrec: --interval 0.1 is the log's interval here; the samples are 0.5 s apart";
  ProgramRun run = sparkrec({"--logging", dir.file("x.csv"), "--pid", sleeper.id(), "--interval",
                             "0.1", "--samples", "2"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::vector<std::string> err = lines_of(run.err);
  EXPECT_EQ(std::count(err.begin(), err.end(), note), 1) << run.err;
  EXPECT_NE(run.out.find(", 2 samples over ~1.0s\n"), std::string::npos) << run.out;
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.csv")));
  ProgramRun quiet = sparkrec({"--quiet", "--logging", dir.file("x.csv"), "--pid", sleeper.id(),
                               "--interval", "0.1", "--samples", "1"});
  EXPECT_EQ(quiet.err.find(note), std::string::npos) << quiet.err;
  ProgramRun sampled = sparkrec({"--pid", sleeper.id(), "--interval", "0.1", "--samples", "1"});
  EXPECT_EQ(sampled.err.find("log's interval"), std::string::npos) << sampled.err;
}

TEST(Program, MissingProcessGivesNoSamples) {
  ProgramRun run = sparkrec({"--pid", "2147483647", "--samples", "2", "--interval", "0.05"});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "sparkrec: no samples (process 2147483647 gone?)\n");
  EXPECT_EQ(run.exit_code, 1);
}

TEST(Program, LongCommandEndsAfterAboutOneInterval) {
  ProgramRun run = sparkrec({"--cmd", "exec sleep 100", "--interval", "0.2", "--samples", "2"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_LT(run.seconds, 10.0);
  int pid = report_pid(run.out);
  ASSERT_GT(pid, 0) << run.out;
  // Reaped by the program before it exited: the pid is free again.
  std::string proc = "/proc/" + std::to_string(pid);
  bool gone = access(proc.c_str(), F_OK) != 0;
  if (!gone && read_whole_file(proc + "/comm") == "sleep\n") signal_process(pid, SIGKILL);
  EXPECT_TRUE(gone);
}

TEST(Program, HelpAndVersionExitZero) {
  ProgramRun common_help = sparkrec({"--help", "--bogus"});
  EXPECT_TRUE(common_help.out.starts_with("usage: sparkrec [common options] [app options]\n"))
      << common_help.out;
  EXPECT_EQ(common_help.err, "");
  EXPECT_EQ(common_help.exit_code, 0);
  // It points at the recorder's own usage and says what --interval does beside --pid.
  EXPECT_NE(common_help.out.find("\nrecorder options: sparkrec --logic run --help\n"),
            std::string::npos)
      << common_help.out;
  EXPECT_NE(common_help.out.find("  --interval SECONDS     with --pid or --cmd: seconds between "
                                 "samples (default 0.5);\n"),
            std::string::npos)
      << common_help.out;
  // After --logic everything is verbatim, so the recorder's own help answers.
  ProgramRun help = sparkrec({"--logic", "run", "--help"});
  std::string usage;
  append_recorder_usage(usage);
  EXPECT_TRUE(help.out.starts_with(usage + "common console options:\n")) << help.out;
  EXPECT_EQ(help.exit_code, 0);
  ProgramRun version = sparkrec({"--pid", "1", "--version"});
  EXPECT_EQ(version.out, "sparkrec 1.0.0\n");
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.exit_code, 0);
}

TEST(Program, NoArgumentsWithoutDisplayAsksForAPid) {
  ProgramOptions options;
  options.unset_env = {"DISPLAY"};
  ProgramRun run = sparkrec({}, options);
  std::string usage;
  append_recorder_usage(usage);
  EXPECT_EQ(run.out, usage);
  EXPECT_EQ(run.err, "sparkrec: need --pid PID or --cmd COMMAND\n");
  EXPECT_EQ(run.exit_code, 2);
}

TEST(Program, TooManySamplesIsRefusedAtOnce) {
  ProgramRun run = sparkrec({"--cmd", "exec sleep 100", "--samples", "2000000000"});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "sparkrec: --samples 2000000000 is too large (at most 1000000)\n");
  EXPECT_EQ(run.exit_code, 2);
}

// A report that does not reach standard output is a failure, whatever else the run did.
TEST(Program, OutputThatCannotBeWrittenEndsWithOne) {
  Sleeper sleeper;
  ASSERT_TRUE(sleeper.asleep);
  const std::vector<std::string> record = {"--pid", sleeper.id(), "--samples",
                                           "2",     "--interval", "0.05"};
  const std::string full = std::string("sparkrec: write error: ") + std::strerror(ENOSPC) + "\n";
  const std::string closed = std::string("sparkrec: write error: ") + std::strerror(EBADF) + "\n";
  std::string usage;
  append_recorder_usage(usage);
  struct Case {
    std::vector<std::string> args;
    bool close_stdout;  // else standard output is /dev/full
    std::string err;
    int exit_code;
  } cases[] = {
      {{"--logic", "mock"}, false, full, 1},
      {record, false, full, 1},
      {record, true, closed, 1},
      {{"--logic", "run", "--pid", sleeper.id(), "--samples", "1"}, true, closed, 1},
      {{"--help"}, false, full, 1},
      {{"--version"}, true, closed, 1},
      // A failure keeps its own code; the lost usage text is still said.
      {{"--pid", "0"}, false, "sparkrec: need --pid PID or --cmd COMMAND\n" + full, 2},
  };
  for (const Case& c : cases) {
    ProgramOptions options;
    options.close_stdout = c.close_stdout;
    if (!c.close_stdout) options.stdout_file = "/dev/full";
    ProgramRun run = sparkrec(c.args, options);
    std::string name;
    for (const std::string& arg : c.args) name += arg + " ";
    name += c.close_stdout ? "(closed)" : "> /dev/full";
    EXPECT_EQ(run.err, c.err) << name;
    EXPECT_EQ(run.exit_code, c.exit_code) << name;
  }
}

// With standard output closed, the console log would be the next file to get descriptor 1.
TEST(Program, ClosedOutputNeverLandsInTheConsoleLog) {
  Sleeper sleeper;
  ASSERT_TRUE(sleeper.asleep);
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string log = dir.file("runs.csv");
  ProgramOptions options;
  options.close_stdout = true;
  ProgramRun run = sparkrec(
      {"--logic", "run", "--logging", log, "--pid", sleeper.id(), "--samples", "1"}, options);
  EXPECT_EQ(run.exit_code, 1);
  const std::string content = read_whole_file(log);
  EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 3) << content;
  EXPECT_EQ(content.find("sample 1:"), std::string::npos) << content;
}

// A log that is not a regular file is written as a stream, never read from first: standard
// output given as the log, into a pipe, gets the header and rows around the report.
TEST(Program, ConsoleLogOnStandardOutputDoesNotHang) {
  ProgramOptions options;
  options.timeout_seconds = 30;
  ProgramRun run = sparkrec({"--logic", "run", "--logging", "/dev/stdout", "--selftest"}, options);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with(
      "timestamp,app,event,processes_total,processes_running,processes_sleeping,"
      "processes_zombie,threads_total\n"))
      << run.out;
  EXPECT_NE(run.out.find("selftest: ok (3 samples plotted)\n"), std::string::npos) << run.out;
  EXPECT_TRUE(run.out.ends_with(",sparkrec,shutdown,,,,,\n")) << run.out;
}

// A console log on a file system that is full: the rows cannot be written, the run says so once
// and ends with 1, and the log keeps what it had.
TEST(Program, ConsoleLogRowsThatCannotBeWrittenEndWithOne) {
  Sleeper sleeper;
  ASSERT_TRUE(sleeper.asleep);
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string log = dir.file("runs.csv");
  const std::string before =
      "timestamp,app,event,processes_total,processes_running,processes_sleeping,"
      "processes_zombie,threads_total\n";
  write_whole_file(log, before);
  const std::string pid = sleeper.id();
  ChildOutcome child = in_child([&] {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    rlimit limit{before.size(), before.size()};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 91;
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    execl(SPARKREC_BINARY, SPARKREC_BINARY, "--logic", "run", "--logging", log.c_str(), "--pid",
          pid.c_str(), "--samples", "1", static_cast<char*>(nullptr));
    return 92;
  });
  EXPECT_EQ(child.exit_code, 1);
  EXPECT_EQ(child.err, "sparkrec: error: cannot write logging file " + log + ": " +
                           std::strerror(EFBIG) + "\n");
  EXPECT_EQ(read_whole_file(log), before);
}

// The pid of the child of `parent` that runs `comm`, or 0.
static pid_t child_running(pid_t parent, const std::string& comm) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    const std::string stat = read_whole_file("/proc/" + name + "/stat");
    size_t close = stat.rfind(')');
    int ppid = 0;
    char state = 0;
    if (close == std::string::npos ||
        std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2)
      continue;
    if (ppid == parent && read_whole_file("/proc/" + name + "/comm") == comm + "\n")
      return std::stoi(name);
  }
  return 0;
}

// True once the process is gone or only a zombie waiting for its new parent.
static bool ended(pid_t pid) {
  const std::string stat = read_whole_file("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close + 1, 3, " Z ") == 0;
}

// No signal of the given process is waiting to be handled.
static bool signals_handled(pid_t pid) {
  const std::string status = read_whole_file("/proc/" + std::to_string(pid) + "/status");
  return status.find("\nSigPnd:\t0000000000000000\n") != std::string::npos &&
         status.find("\nShdPnd:\t0000000000000000\n") != std::string::npos;
}

// A recording of a real command, sampled every 30 seconds, is stopped by a signal in the middle
// of its first interval: it ends at once with the report of what it took, its command gone and
// its log complete.
TEST(Program, StopSignalKeepsTheReportAndStopsTheCommand) {
  struct Case {
    int signal_number;
    std::vector<std::string> args;  // "LOG" stands for the console log's path
  } cases[] = {
      {SIGINT,
       {"--logic", "run", "--logging", "LOG", "--cmd", "exec sleep 100", "--interval", "30",
        "--samples", "100"}},
      {SIGTERM, {"--cmd", "exec sleep 100", "--interval", "30", "--samples", "100"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.signal_number);
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string log = dir.file("runs.csv");
    std::vector<std::string> argv = {SPARKREC_BINARY};
    for (const std::string& arg : c.args) argv.push_back(arg == "LOG" ? log : arg);
    ChildProcess program;
    ASSERT_TRUE(program.start(argv));
    pid_t command = 0;
    ASSERT_TRUE(wait_until([&] { return (command = child_running(program.pid, "sleep")) != 0; }));
    ASSERT_TRUE(wait_until_sleeping(program.pid, 30));  // in its interval
    ASSERT_EQ(signal_process(program.pid, c.signal_number), 0);
    ASSERT_TRUE(program.wait_exit(20)) << "still running well into its 30-second interval";
    EXPECT_EQ(program.term_signal, 0);
    EXPECT_EQ(program.exit_status, 128 + c.signal_number);
    // Only the summary, which says the command was stopped, and not by the count.
    EXPECT_TRUE(matches(program.err, "sparkrec: exec sleep 100: still running after 1 sample "
                                     R"(\([0-9.]+ s\), stopped\n)"))
        << program.err;
    EXPECT_TRUE(program.out.starts_with("sample 1: cpu 0.0% rss ")) << program.out;
    EXPECT_EQ(report_pid(program.out), command) << program.out;
    EXPECT_NE(program.out.find("\ncpu%: "), std::string::npos) << program.out;
    EXPECT_TRUE(ended(command)) << "the command was left running";
    if (!ended(command)) signal_process(command, SIGKILL);
    if (c.args[0] == "--logic") {
      const std::string content = read_whole_file(log);
      EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 3) << content;
      EXPECT_NE(content.find(",sparkrec,shutdown,,,,,\n"), std::string::npos) << content;
    }
  }
}

// Asked twice, the program does not wait for a command that ignores SIGTERM: it kills the command
// at once instead of after the grace, and still prints what it recorded before it ends with 128 +
// the signal.
TEST(Program, SecondStopSignalEndsAtOnceWithTheCommand) {
  ChildProcess program;
  ASSERT_TRUE(program.start({SPARKREC_BINARY, "--cmd", "trap '' TERM; exec sleep 100", "--interval",
                             "30", "--samples", "100"}));
  pid_t command = 0;
  ASSERT_TRUE(wait_until([&] { return (command = child_running(program.pid, "sleep")) != 0; }));
  ASSERT_TRUE(wait_until_sleeping(program.pid, 30));
  ASSERT_EQ(signal_process(program.pid, SIGINT), 0);
  // Two signals sent together would merge into one; the second goes once the first is taken, and
  // past the quarter of a second in which a repeat counts as the same signal.
  ASSERT_TRUE(wait_until([&] { return signals_handled(program.pid); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto second = std::chrono::steady_clock::now();
  ASSERT_EQ(signal_process(program.pid, SIGINT), 0);
  ASSERT_TRUE(program.wait_exit(20));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - second).count();
  EXPECT_EQ(program.term_signal, 0);
  EXPECT_EQ(program.exit_status, 128 + SIGINT);
  EXPECT_NE(program.out.find(", 1 samples over ~"), std::string::npos) << program.out;
  // Well within the two seconds' grace that the first signal gave the command.
  EXPECT_LT(seconds, 1.5);
  EXPECT_TRUE(wait_until([&] { return ended(command); })) << "the command was left running";
  if (!ended(command)) signal_process(command, SIGKILL);
}
