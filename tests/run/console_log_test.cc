/*
 * Checks the CSV log that `--logging` opens, through the file each run leaves behind. Most tests
 * call the option parser in this process, where one parse stands for one run: it opens or reuses
 * the log and adds a "sample" row, and console_log_shutdown adds the "shutdown" row and closes it.
 * The last two start the built program instead, to cover its exit and a log cut while it is held
 * open. As the open log is global, a test that expects a shutdown row must close the log, or
 * switch to another path, before it reads the file.
 */
#include "run/console_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "run/console_options.h"
#include "tests/support/child_process.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"
#include "tests/support/wait_until.h"

// A final newline adds no empty line, and an unfinished last line still counts: "a\nb" and
// "a\nb\n" both give two. Blank lines in the middle are kept, and so is a '\r' before the '\n'.
static std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Eight fields: a UTC stamp, the app, the event and five empty process-count fields.
static bool is_row(const std::string& line, const std::string& event) {
  // The five commas after the event delimit the five empty fields. The whole line has to match, so
  // a stray '\r' or two rows run together are refused. Being static, the pattern is compiled once.
  static const std::regex row(timestamp_pattern + R"(,sparkrec,([a-z]+),,,,,)");
  std::smatch match;
  return std::regex_match(line, match, row) && match[1] == event;
}

// The log is process-wide: every test leaves it closed.
class ConsoleLog : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT too, and before the fixture's TempDir member is destroyed, so the
  // log is closed while its directory still exists.
  void TearDown() override { console_log_shutdown(); }

  // One recording run's pass over `--logging PATH --pid 1`.
  static RunResult log_run(const std::string& path) {
    std::vector<std::string> args = {"--logging", path, "--pid", "1"};
    RunResult result;
    bool stopped = parse_console_options(args, result);
    // These arguments ask for no help or version, so the only reason to stop is an error, and that
    // has a nonzero exit code.
    EXPECT_EQ(stopped, result.exit_code != 0);
    if (!stopped) {
      // Only a run that goes on has its logging options taken out; after an error the list stays
      // whole.
      EXPECT_EQ(args, (std::vector<std::string>{"--pid", "1"}));
    }
    return result;
  }

  TempDir dir;
};

TEST_F(ConsoleLog, CreatesDirectoriesAndWritesTheHeaderOnce) {
  std::string path = dir.file("a/b/log.csv");
  EXPECT_EQ(log_run(path).exit_code, 0);
  // The same path is still open, so this pass adds just a sample row: no second header, and no
  // shutdown row between the two.
  EXPECT_EQ(log_run(path).exit_code, 0);
  EXPECT_EQ(console_log_path, path);
  console_log_shutdown();
  EXPECT_EQ(console_log, nullptr);
  // Shutdown clears the stream but keeps the path.
  EXPECT_EQ(console_log_path, path);
  std::vector<std::string> lines = split_lines(read_whole_file(path));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], console_log_header);
  EXPECT_TRUE(is_row(lines[1], "sample")) << lines[1];
  EXPECT_TRUE(is_row(lines[2], "sample")) << lines[2];
  EXPECT_TRUE(is_row(lines[3], "shutdown")) << lines[3];
}

TEST_F(ConsoleLog, AcceptsAHeaderEndedByCrLf) {
  std::string path = dir.file("log.csv");
  std::string before = std::string(console_log_header) + "\r\n";
  write_whole_file(path, before);
  EXPECT_EQ(log_run(path).exit_code, 0);
  console_log_shutdown();
  std::string after = read_whole_file(path);
  ASSERT_TRUE(after.starts_with(before));
  // Only the part after the old header is split, so its "\r\n" cannot disturb the rows. The new
  // rows end in a plain '\n', or is_row would fail on the '\r'.
  std::vector<std::string> rows = split_lines(after.substr(before.size()));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(is_row(rows[0], "sample"));
  EXPECT_TRUE(is_row(rows[1], "shutdown"));
}

TEST_F(ConsoleLog, NeverGluesARowOntoAnUnfinishedLine) {
  std::string path = dir.file("log.csv");
  // The header has no newline here, so the log must supply one before its first row.
  write_whole_file(path, console_log_header);
  EXPECT_EQ(log_run(path).exit_code, 0);
  // Read while the log is still open: the sample row must already have reached the file, not wait
  // in a buffer for shutdown.
  std::vector<std::string> lines = split_lines(read_whole_file(path));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], console_log_header);
  EXPECT_TRUE(is_row(lines[1], "sample")) << lines[1];
}

TEST_F(ConsoleLog, RefusesAForeignHeaderAndLeavesTheFile) {
  std::string path = dir.file("other.csv");
  // The "\r" must not show up in the quoted header, and the last line is left unfinished so that
  // even one added newline would be noticed.
  const std::string before = "timestamp,app,event\r\n2024-01-01T00:00:00Z,x,y";
  write_whole_file(path, before);
  RunResult result = log_run(path);
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.lines, std::vector<std::string>{
                              "sparkrec: error: logging file " + path +
                              " exists with different header 'timestamp,app,event', expected '" +
                              console_log_header + "'; refusing to append/truncate"});
  EXPECT_EQ(console_log, nullptr);
  EXPECT_EQ(read_whole_file(path), before);
}

TEST_F(ConsoleLog, ReportsAPathThatCannotBeOpened) {
  // A directory cannot be opened for writing, whatever rights the user running the test has.
  RunResult result = log_run(dir.path);
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.lines,
            std::vector<std::string>{"sparkrec: error: cannot open logging file " + dir.path});
}

TEST_F(ConsoleLog, AnotherPathClosesTheOldLogFirst) {
  std::string first = dir.file("first.csv");
  std::string second = dir.file("second.csv");
  EXPECT_EQ(log_run(first).exit_code, 0);
  EXPECT_EQ(log_run(second).exit_code, 0);
  // The first log is complete although shutdown was not called here: switching paths wrote its
  // last row. The second is still open and has only header and sample.
  std::vector<std::string> old_lines = split_lines(read_whole_file(first));
  ASSERT_EQ(old_lines.size(), 3u);
  EXPECT_TRUE(is_row(old_lines[2], "shutdown"));
  std::vector<std::string> new_lines = split_lines(read_whole_file(second));
  ASSERT_EQ(new_lines.size(), 2u);
  EXPECT_EQ(new_lines[0], console_log_header);
  EXPECT_TRUE(is_row(new_lines[1], "sample"));
}

// A log moved away between two runs (rotated) is closed with its shutdown row where it now is;
// the path gets a new log with its own header.
TEST_F(ConsoleLog, ALogMovedAwayIsClosedAndTheNextRunStartsANewOne) {
  std::string path = dir.file("log.csv");
  std::string moved = dir.file("log.csv.1");
  EXPECT_EQ(log_run(path).exit_code, 0);
  // Renaming does not affect the open stream, which goes on writing to the moved file. The next
  // run gets the same path string, so comparing paths alone would not reveal the change.
  ASSERT_EQ(std::rename(path.c_str(), moved.c_str()), 0);
  EXPECT_EQ(log_run(path).exit_code, 0);
  console_log_shutdown();
  std::vector<std::string> old_lines = split_lines(read_whole_file(moved));
  ASSERT_EQ(old_lines.size(), 3u);
  EXPECT_TRUE(is_row(old_lines[2], "shutdown"));
  std::vector<std::string> new_lines = split_lines(read_whole_file(path));
  ASSERT_EQ(new_lines.size(), 3u);
  EXPECT_EQ(new_lines[0], console_log_header);
  EXPECT_TRUE(is_row(new_lines[1], "sample"));
  EXPECT_TRUE(is_row(new_lines[2], "shutdown"));
}

TEST_F(ConsoleLog, ProgramWritesTheShutdownRowAtExit) {
  std::string path = dir.file("runs/log.csv");
  // The test's own pid names a process sure to be alive for the whole run.
  ProgramRun run = run_program(SPARKREC_BINARY, {"--logic", "run", "--logging", path, "--pid",
                                                 std::to_string(getpid()), "--samples", "1"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> lines = split_lines(read_whole_file(path));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], console_log_header);
  EXPECT_TRUE(is_row(lines[1], "sample")) << lines[1];
  EXPECT_TRUE(is_row(lines[2], "shutdown")) << lines[2];
}

// Emptied by another program while a run holds it open (logrotate's copytruncate): the shutdown
// row comes after a new header, and the next run takes the file as its own.
TEST_F(ConsoleLog, ALogTruncatedDuringARunGetsItsHeaderBackBeforeTheNextRow) {
  std::string path = dir.file("runs.csv");
  ChildProcess program;
  // 40 samples at 0.05 s keep the program busy for about two seconds, time enough to cut the file
  // under it.
  ASSERT_TRUE(program.start({SPARKREC_BINARY, "--logic", "run", "--logging", path, "--pid",
                             std::to_string(getpid()), "--samples", "40", "--interval", "0.05"}));
  // Header and sample row must both be written before the cut; otherwise they could land after it
  // and upset the count below.
  ASSERT_TRUE(wait_until([&] { return split_lines(read_whole_file(path)).size() >= 2; }));
  // Once the program has ended, its shutdown row is already written and the cut would leave an
  // empty file.
  ASSERT_TRUE(program.running()) << "ended before the log could be cut";
  ASSERT_EQ(truncate(path.c_str(), 0), 0);
  ASSERT_TRUE(program.wait_exit());
  EXPECT_EQ(program.exit_status, 0) << program.err;
  std::vector<std::string> lines = split_lines(read_whole_file(path));
  // Just two lines: the samples recorded after the cut add no rows of their own. A write at the
  // old offset would put zero bytes ahead of the header and fail the next check.
  ASSERT_EQ(lines.size(), 2u) << read_whole_file(path);
  EXPECT_EQ(lines[0], console_log_header);
  EXPECT_TRUE(is_row(lines[1], "shutdown")) << lines[1];

  ProgramRun next = run_program(SPARKREC_BINARY, {"--logic", "run", "--logging", path, "--pid",
                                                  std::to_string(getpid()), "--samples", "1"});
  EXPECT_EQ(next.exit_code, 0) << next.err;
  lines = split_lines(read_whole_file(path));
  // Header and shutdown row from the cut run, then sample and shutdown from this one, with no
  // second header.
  ASSERT_EQ(lines.size(), 4u) << read_whole_file(path);
  EXPECT_EQ(lines[0], console_log_header);
  EXPECT_TRUE(is_row(lines[2], "sample")) << lines[2];
  EXPECT_TRUE(is_row(lines[3], "shutdown")) << lines[3];
}
