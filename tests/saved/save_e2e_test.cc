// `--save FILE` through the built program, on real processes: the saved rows agree with the
// report's sample lines of the same run, read back by python3's csv and json modules; a file
// that cannot be saved to is refused before anything starts; an interrupted run still saves;
// a failed write leaves the earlier file whole and the report printed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/format_message.h"
#include "tests/support/child_process.h"
#include "tests/support/external_tools.h"
#include "tests/support/in_child.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"
#include "tests/support/text_lines.h"
#include "tests/support/wait_until.h"

namespace {

ProgramRun sparkrec(const std::vector<std::string>& args) {
  return run_program(SPARKREC_BINARY, args);
}

// The figures of each "sample N: cpu X% rss Y MB" line, as printed.
struct SampleLine {
  int number;
  std::string cpu;
  std::string rss_mb;
};

std::vector<SampleLine> sample_lines(const std::string& report) {
  std::vector<SampleLine> samples;
  for (const std::string& line : lines_of(report)) {
    int number = 0;
    char cpu[32];
    char rss[32];
    if (std::sscanf(line.c_str(), "sample %d: cpu %31[0-9.]%% rss %31[0-9.] MB", &number, cpu,
                    rss) == 3)
      samples.push_back({number, cpu, rss});
  }
  return samples;
}

// One saved sample as a parser read it: the fields as text, in CSV column order.
struct SavedRow {
  int sample = 0;
  double elapsed_s = 0;
  std::string cpu;
  long rss_kb = 0;
  int processes = 0;
};

std::vector<SavedRow> rows_from(const std::string& printed) {
  std::vector<SavedRow> rows;
  for (const std::string& line : lines_of(printed)) {
    SavedRow row;
    char cpu[32];
    if (std::sscanf(line.c_str(), "row %d %lf %31s %ld %d", &row.sample, &row.elapsed_s, cpu,
                    &row.rss_kb, &row.processes) == 5) {
      row.cpu = cpu;
      rows.push_back(row);
    }
  }
  return rows;
}

// Each row of a CSV file as "row" and its five fields, an empty one as "-"; the header first.
const char csv_rows_script[] = R"(
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    rows = list(csv.reader(f))
print(','.join(rows[0]))
for r in rows[1:]:
    print('row', *[field or '-' for field in r])
)";

// The same rows from a JSON file (the CPU figure with one decimal, as written, and null as "-"),
// then its facts.
const char json_rows_script[] = R"(
import json, sys
def refuse(constant):
    raise ValueError(constant)
with open(sys.argv[1], encoding='utf-8') as f:
    d = json.load(f, parse_constant=refuse)
s = d['samples']
for row in zip(s['sample'], s['elapsed_s'], s['cpu_percent'], s['rss_kb'], s['processes']):
    print('row', row[0], row[1], '-' if row[2] is None else '%.1f' % row[2], row[3], row[4])
print('pid', d['pid'])
print('command', json.dumps(d['command']))
print('interval', d['interval'])
print('maxima', '%.1f' % d['max_cpu_percent'], d['max_rss_kb'])
print('end', json.dumps(d['command_end'], sort_keys=True))
)";

std::string fact(const std::string& printed, const std::string& key) {
  for (const std::string& line : lines_of(printed))
    if (line.starts_with(key + " ")) return line.substr(key.size() + 1);
  return "";
}

// The saved rows are the report's sample lines: the same count and numbers, the same CPU text
// (but for the first sample's, which is no measurement: empty where the line shows 0.0), the RSS
// in kB that the line shows in MB, times from 0 that never go back.
void expect_rows_match_report(const std::vector<SavedRow>& rows, const std::string& report,
                              int fewest_processes) {
  const std::vector<SampleLine> lines = sample_lines(report);
  ASSERT_FALSE(lines.empty()) << report;
  ASSERT_EQ(rows.size(), lines.size()) << report;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].sample, lines[i].number);
    if (i == 0) {
      EXPECT_EQ(rows[i].cpu, "-");
      EXPECT_EQ(lines[i].cpu, "0.0");
    } else {
      EXPECT_EQ(rows[i].cpu, lines[i].cpu);
    }
    EXPECT_EQ(format_message("%.1f", rows[i].rss_kb / 1024.0), lines[i].rss_mb);
    EXPECT_GE(rows[i].processes, fewest_processes);
    if (i == 0) {
      EXPECT_EQ(rows[i].elapsed_s, 0);
    } else {
      EXPECT_GE(rows[i].elapsed_s, rows[i - 1].elapsed_s);
    }
  }
}

#define NEED_PYTHON()                                                             \
  do {                                                                            \
    if (find_tool("python3").empty()) GTEST_SKIP() << "python3 is not installed"; \
  } while (0)

// A sleeping process the test owns.
struct Sleeper {
  pid_t pid = start_process({"/bin/sleep", "60"});
  bool asleep = pid > 0 && wait_until_sleeping(pid, 30);
  ~Sleeper() { kill_and_reap_process(pid); }
  std::string id() const { return std::to_string(pid); }
};

TEST(SaveRun, RefusedBeforeAnythingStarts) {
  TempDir dir;
  write_whole_file(dir.file("plain"), "");
  std::filesystem::create_directory(dir.file("taken.json"));
  const std::string marker = dir.file("marker");
  struct Case {
    std::string file;
    std::string reason;
  } cases[] = {
      {dir.file("run.txt"), "unknown format (want .csv, .json, .svg or .prom)"},
      {dir.file("run"), "unknown format (want .csv, .json, .svg or .prom)"},
      {dir.file("run.csv.gz"), "unknown format (want .csv, .json, .svg or .prom)"},
      {dir.file("missing/run.csv"),
       "no directory " + dir.file("missing") + " (No such file or directory)"},
      {dir.file("plain/run.svg"), dir.file("plain") + " is not a directory"},
      {dir.file("taken.json"), "it is a directory"},
      // Longer than a name may be, which the temporary file's name only made worse.
      {dir.file(std::string(252, 'n') + ".csv"), "File name too long"},
  };
  for (const Case& c : cases) {
    for (bool logic : {false, true}) {
      SCOPED_TRACE(c.file + (logic ? " with --logic run" : ""));
      std::vector<std::string> args = {"--cmd", "touch " + marker, "--samples", "3",
                                        "--interval", "0.05", "--save", c.file};
      if (logic) args.insert(args.begin(), {"--logic", "run"});
      ProgramRun run = sparkrec(args);
      EXPECT_EQ(run.exit_code, 2);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "sparkrec: cannot save to " + c.file + ": " + c.reason + "\n");
      EXPECT_NE(access(marker.c_str(), F_OK), 0) << "the command was started";
    }
  }
  EXPECT_EQ(directory_entries(dir.path), (std::vector<std::string>{"plain", "taken.json"}));

  // Like the other recorder options, --save takes the next token and has no "=" form.
  ProgramRun bare = sparkrec({"--pid", "1", "--save"});
  EXPECT_EQ(bare.exit_code, 2);
  EXPECT_EQ(bare.err, "sparkrec: unknown option --save\n");
  ProgramRun joined = sparkrec({"--pid", "1", "--save=" + dir.file("x.csv")});
  EXPECT_EQ(joined.exit_code, 2);
  EXPECT_EQ(joined.err, "sparkrec: unknown option --save=" + dir.file("x.csv") + "\n");
}

TEST(SaveRun, CsvRowsOfAPidAreItsSampleLines) {
  NEED_PYTHON();
  Sleeper sleeper;
  ASSERT_TRUE(sleeper.asleep);
  TempDir dir;
  ProgramRun run = sparkrec({"--pid", sleeper.id(), "--samples", "5", "--interval", "0.05",
                             "--save", dir.file("Run.CSV")});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  ProgramRun read = run_python(csv_rows_script, {dir.file("Run.CSV")});
  ASSERT_EQ(read.exit_code, 0) << read.err;
  EXPECT_EQ(lines_of(read.out)[0], "sample,elapsed_s,cpu_percent,rss_kb,processes");
  const std::vector<SavedRow> rows = rows_from(read.out);
  expect_rows_match_report(rows, run.out, 1);
  ASSERT_EQ(rows.size(), 5u);
  for (const SavedRow& row : rows) EXPECT_EQ(row.processes, 1);
  // The sleeper's memory, as its own status file says.
  EXPECT_EQ(rows.back().rss_kb, status_rss_kb(sleeper.pid));
  EXPECT_EQ(directory_entries(dir.path), std::vector<std::string>{"Run.CSV"});
}

TEST(SaveRun, JsonOfACommandHoldsItsRowsAndHowItEnded) {
  NEED_PYTHON();
  TempDir dir;
  struct Case {
    std::string command;
    std::vector<std::string> more;
    std::string end;
  } cases[] = {
      {"sleep 0.3; exit 3", {"--samples", "100"}, R"({"exit_status": 3, "how": "exited"})"},
      {"exec sleep 30", {"--samples", "3"}, R"({"how": "still_running"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::vector<std::string> args = {"--logic", "run", "--cmd", c.command, "--interval", "0.05",
                                     "--save", dir.file("run.json")};
    args.insert(args.end(), c.more.begin(), c.more.end());
    ProgramRun run = sparkrec(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    ProgramRun read = run_python(json_rows_script, {dir.file("run.json")});
    ASSERT_EQ(read.exit_code, 0) << read.err;
    expect_rows_match_report(rows_from(read.out), run.out, 1);
    EXPECT_EQ(fact(read.out, "pid"), std::to_string(report_pid(run.out)));
    EXPECT_EQ(fact(read.out, "command"), "\"" + c.command + "\"");
    EXPECT_EQ(fact(read.out, "interval"), "0.05");
    EXPECT_EQ(fact(read.out, "end"), c.end);
    // The report's maxima, to the same decimal.
    const size_t cpu_max = run.out.find("max ", run.out.find("\ncpu%: "));
    ASSERT_NE(cpu_max, std::string::npos);
    EXPECT_EQ("max " + fact(read.out, "maxima").substr(0, fact(read.out, "maxima").find(' ')) +
                  " %",
              run.out.substr(cpu_max, run.out.find('\n', cpu_max) - cpu_max));
  }
}

// The title needs the recording's names, filled by the sampling.
TEST(SaveRun, SvgInTheChosenThemeTitledByTheProcessName) {
  NEED_PYTHON();
  Sleeper sleeper;
  ASSERT_TRUE(sleeper.asleep);
  TempDir dir;
  ProgramRun run = sparkrec({"--theme", "nord", "--pid", sleeper.id(), "--samples", "3",
                             "--interval", "0.05", "--save", dir.file("plot.svg")});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string svg = read_whole_file(dir.file("plot.svg"));
  ProgramRun read = run_python(
      "import sys, xml.etree.ElementTree as ET\n"
      "root = ET.parse(sys.argv[1]).getroot()\n"
      "print(root.find('{http://www.w3.org/2000/svg}title').text)\n"
      "print(*[p.get('stroke') for p in root.iter('{http://www.w3.org/2000/svg}polyline')])\n",
      {dir.file("plot.svg")});
  ASSERT_EQ(read.exit_code, 0) << read.err;
  std::vector<std::string> lines = lines_of(read.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("sparkrec: sleep (process " + sleeper.id() + "), ")) << lines[0];
  EXPECT_EQ(lines[1], "#88c0d0 #d08770");  // nord's blue and orange
}

// The names of a JSON file's "processes" with their figures, one per line, in the file's order,
// then the largest RSS and the last sample's time of the whole recording.
const char json_processes_script[] = R"(
import json, sys
with open(sys.argv[1], encoding='utf-8') as f:
    d = json.load(f)
for p in d['processes']:
    print('name', p['name'], p['count'], p['cpu_seconds'], p['cpu_share_percent'],
          p['peak_rss_kb'], p['largest_rss_kb'], p['first_seen_s'], p['last_seen_s'])
print('whole', d['max_rss_kb'], d['samples']['elapsed_s'][-1])
)";

struct SavedName {
  std::string name;
  int count = 0;
  double cpu_seconds = 0;
  double share = 0;
  long peak_kb = 0;
  long largest_kb = 0;
  double first_s = 0;
  double last_s = 0;
};

std::vector<SavedName> saved_names(const std::string& printed, long& max_rss_kb, double& last_s) {
  std::vector<SavedName> names;
  for (const std::string& line : lines_of(printed)) {
    SavedName n;
    char name[64];
    if (std::sscanf(line.c_str(), "name %63s %d %lf %lf %ld %ld %lf %lf", name, &n.count,
                    &n.cpu_seconds, &n.share, &n.peak_kb, &n.largest_kb, &n.first_s,
                    &n.last_s) == 8) {
      n.name = name;
      names.push_back(n);
    }
    std::sscanf(line.c_str(), "whole %ld %lf", &max_rss_kb, &last_s);
  }
  return names;
}

// Passes once sampling fills the recording's names.
TEST(SaveRun, JsonProcessesOfATreeAndOfAPid) {
  NEED_PYTHON();
  TempDir dir;
  ProgramRun run = sparkrec({"--cmd", "sleep 0.2; yes > /dev/null", "--interval", "0.1",
                             "--samples", "10", "--save", dir.file("tree.json")});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  ProgramRun read = run_python(json_processes_script, {dir.file("tree.json")});
  ASSERT_EQ(read.exit_code, 0) << read.err;
  long max_rss_kb = 0;
  double last_s = 0;
  std::vector<SavedName> names = saved_names(read.out, max_rss_kb, last_s);
  ASSERT_GE(names.size(), 2u) << read.out;
  EXPECT_EQ(names[0].name, "yes") << read.out;
  double shares = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    const SavedName& n = names[i];
    SCOPED_TRACE(n.name);
    EXPECT_GE(n.count, 1);
    if (i > 0) {
      EXPECT_LE(n.cpu_seconds, names[i - 1].cpu_seconds);
    }
    EXPECT_LE(n.largest_kb, n.peak_kb);
    EXPECT_LE(n.peak_kb, max_rss_kb);
    EXPECT_LE(n.first_s, n.last_s);
    EXPECT_LE(n.last_s, last_s);
    shares += n.share;
  }
  EXPECT_NEAR(shares, 100.0, 0.1 * static_cast<double>(names.size()) + 0.05);

  // A pid: its one name, the memory its status file shows.
  Sleeper sleeper;
  ASSERT_TRUE(sleeper.asleep);
  run = sparkrec({"--pid", sleeper.id(), "--samples", "3", "--interval", "0.05", "--save",
                  dir.file("pid.json")});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  read = run_python(json_processes_script, {dir.file("pid.json")});
  ASSERT_EQ(read.exit_code, 0) << read.err;
  names = saved_names(read.out, max_rss_kb, last_s);
  ASSERT_EQ(names.size(), 1u) << read.out;
  EXPECT_EQ(names[0].name, "sleep");
  EXPECT_EQ(names[0].count, 1);
  EXPECT_EQ(names[0].largest_kb, status_rss_kb(sleeper.pid));
  EXPECT_EQ(names[0].peak_kb, names[0].largest_kb);
}

// Stopped in the middle of its first 30-second interval, the run still saves what it took.
TEST(SaveRun, AStopSignalStillSavesTheSamplesTaken) {
  NEED_PYTHON();
  TempDir dir;
  ChildProcess program;
  ASSERT_TRUE(program.start({SPARKREC_BINARY, "--cmd", "exec sleep 100", "--interval", "30",
                             "--samples", "100", "--save", dir.file("stopped.csv")}));
  ASSERT_TRUE(wait_until_sleeping(program.pid, 30));
  // Asleep in its interval once the first sample is in: the command is then running too.
  ASSERT_TRUE(wait_until([&] {
    return read_whole_file("/proc/" + std::to_string(program.pid) + "/task/" +
                           std::to_string(program.pid) + "/children") != "";
  }));
  ASSERT_EQ(signal_process(program.pid, SIGTERM), 0);
  ASSERT_TRUE(program.wait_exit(20));
  EXPECT_EQ(program.exit_status, 143);
  EXPECT_TRUE(matches(program.err, "sparkrec: exec sleep 100: still running after 1 sample "
                                   R"(\([0-9.]+ s\), stopped\n)"))
      << program.err;
  ProgramRun read = run_python(csv_rows_script, {dir.file("stopped.csv")});
  ASSERT_EQ(read.exit_code, 0) << read.err;
  const std::vector<SavedRow> rows = rows_from(read.out);
  expect_rows_match_report(rows, program.out, 1);
  EXPECT_EQ(directory_entries(dir.path), std::vector<std::string>{"stopped.csv"});
}

// At most 1 kB per file (the shell's ulimit counts 512-byte blocks), with SIGXFSZ ignored so
// that the write fails with EFBIG instead of ending the program: the plot does not fit.
TEST(SaveRun, AFailedWriteKeepsTheOldFileAndTheReport) {
  Sleeper sleeper;
  ASSERT_TRUE(sleeper.asleep);
  TempDir dir;
  const std::string old_plot = "<svg>the plot before</svg>\n";
  write_whole_file(dir.file("plot.svg"), old_plot);
  ProgramRun run = run_program(
      "/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 2; exec \"$@\"", "sh", SPARKREC_BINARY, "--pid",
                  sleeper.id(), "--samples", "2", "--interval", "0.05", "--save",
                  dir.file("plot.svg")});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "sparkrec: error: cannot write " + dir.file("plot.svg") +
                         ": File too large\n");
  EXPECT_EQ(sample_lines(run.out).size(), 2u) << run.out;
  EXPECT_NE(run.out.find("\nrss : "), std::string::npos) << "the report is printed";
  EXPECT_EQ(read_whole_file(dir.file("plot.svg")), old_plot);
  EXPECT_EQ(directory_entries(dir.path), std::vector<std::string>{"plot.svg"})
      << "a temporary file is left";

  // A device is written in place: /dev/full through a link with a name that says CSV.
  if (access("/dev/full", W_OK) == 0) {
    std::filesystem::create_symlink("/dev/full", dir.file("full.csv"));
    ProgramRun full = sparkrec({"--pid", sleeper.id(), "--samples", "1", "--save",
                                dir.file("full.csv")});
    EXPECT_EQ(full.exit_code, 1);
    EXPECT_EQ(full.err, "sparkrec: error: cannot write " + dir.file("full.csv") +
                            ": No space left on device\n");
    EXPECT_EQ(sample_lines(full.out).size(), 1u) << full.out;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("full.csv")));
  }
}

// --save given more than once writes each file; one that cannot be written costs only itself.
TEST(SaveRun, EachSaveIsWrittenAndAFailedOneCostsOnlyItself) {
  Sleeper sleeper;
  ASSERT_TRUE(sleeper.asleep);
  TempDir dir;
  std::vector<std::string> args = {
      "--pid", sleeper.id(), "--samples",         "3",      "--interval",
      "0.05",  "--save",     dir.file("run.csv"), "--save", dir.file("run.prom")};
  const bool with_full = access("/dev/full", W_OK) == 0;
  if (with_full) {
    std::filesystem::create_symlink("/dev/full", dir.file("full.json"));
    args.insert(args.begin() + 8, {"--save", dir.file("full.json")});
  }
  ProgramRun run = sparkrec(args);
  EXPECT_EQ(run.exit_code, with_full ? 1 : 0) << run.err;
  if (with_full) {
    EXPECT_EQ(run.err, "sparkrec: error: cannot write " + dir.file("full.json") +
                           ": No space left on device\n");
  }
  EXPECT_EQ(count_lines_starting(read_whole_file(dir.file("run.csv")), ""), 4);
  EXPECT_EQ(line_starting(read_whole_file(dir.file("run.prom")), "sparkrec_samples_total"),
            "sparkrec_samples_total{recording=\"run\"} 3");
}

// Run as another user, whose file in a sticky directory may not be replaced by a rename: the
// refusal comes before the command starts, not when the recording is over.
TEST(SaveRun, AnotherUsersFileInAStickyDirectoryIsRefusedBeforeAnythingStarts) {
  if (getuid() != 0) GTEST_SKIP() << "needs root, to run as two other users";
  TempDir dir;
  chmod(dir.path.c_str(), 0755);
  const std::string shared = dir.file("shared");
  ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
  chmod(shared.c_str(), 01777);
  const std::string file = shared + "/run.json";
  write_whole_file(file, "{}\n");
  ASSERT_EQ(chown(file.c_str(), 4401, 4401), 0);
  chmod(file.c_str(), 0666);
  const std::string marker = shared + "/started";
  ChildOutcome outcome = in_child([&] {
    if (setgroups(0, nullptr) != 0 || setgid(4402) != 0 || setuid(4402) != 0) return 3;
    const ProgramRun run = sparkrec({"--cmd", "touch " + marker, "--samples", "3", "--interval",
                                     "0.05", "--save", file});
    std::fprintf(stderr, "%s", run.err.c_str());
    return run.exit_code;
  });
  EXPECT_EQ(outcome.exit_code, 2);
  EXPECT_EQ(outcome.err, "sparkrec: cannot save to " + file +
                             ": the file is another user's in the sticky directory " + shared +
                             " (only its owner may replace it)\n");
  EXPECT_NE(access(marker.c_str(), F_OK), 0) << "the command was started";
  EXPECT_EQ(read_whole_file(file), "{}\n");
}

// A FIFO is written in place, and what reads it gets the whole file.
TEST(SaveRun, AFifoIsWrittenInPlace) {
  Sleeper sleeper;
  ASSERT_TRUE(sleeper.asleep);
  TempDir dir;
  const std::string fifo = dir.file("rows.csv");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Open for reading first, without waiting for a writer; the few rows fit in the pipe.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ProgramRun run = sparkrec({"--pid", sleeper.id(), "--samples", "2", "--interval", "0.05",
                             "--save", fifo});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::string rows;
  char buffer[4096];
  for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) rows.append(buffer, n);
  close(reader);
  EXPECT_TRUE(rows.starts_with("sample,elapsed_s,cpu_percent,rss_kb,processes\n1,0.000,,"))
      << rows;
  EXPECT_EQ(lines_of(rows).size(), 3u);
  struct stat info {};
  ASSERT_EQ(stat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

}  // namespace
