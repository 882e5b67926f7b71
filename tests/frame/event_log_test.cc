#include "frame/event_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/in_child.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"

namespace {

const std::vector<std::string> columns = {"process_count", "procs_running"};
const std::string header = "timestamp,app,event,process_count,procs_running";

std::string refusal(const std::string& path, const std::string& first_line) {
  return "logging file " + path + " exists with different header '" + first_line + "', expected '" +
         header + "'; refusing to append/truncate";
}

// A TZ far from UTC, so a row stamped in local time would be caught. The C library reads TZ
// again only when told.
struct ScopedTimeZone {
  ScopedEnv tz;
  explicit ScopedTimeZone(const char* zone) : tz("TZ", zone) { tzset(); }
  ~ScopedTimeZone() {
    tz.restore();
    tzset();
  }
};

class EventLogTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string error;
  // A fatal failure here keeps the test body from running without a directory.
  void SetUp() override { ASSERT_FALSE(dir.path.empty()); }
};

}  // namespace

TEST_F(EventLogTest, NewFileGetsHeaderThenRows) {
  std::string path = dir.file("run.csv");
  {
    EventLog log;
    ASSERT_TRUE(log.open(path, "sparkrec", columns, error)) << error;
    EXPECT_FALSE(log.closed);
    // Nothing has been appended yet, so open itself must write the header and flush it.
    EXPECT_EQ(read_whole_file(path), header + "\n");
    log.append({"312", "2"}, "sample");
    std::vector<std::string> lines = lines_of(read_whole_file(path));  // flushed at once
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_PRED2(matches, lines[1], timestamp_pattern + ",sparkrec,sample,312,2");
  }
}

TEST_F(EventLogTest, RowsAreStampedInUtc) {
  // POSIX offsets count west of UTC as positive, so this zone is 5:30 ahead: a row written at
  // 12:00 UTC would read 17:30 in local time and land well past the upper bound below.
  ScopedTimeZone tz("XXX-05:30");
  std::string path = dir.file("run.csv");
  EventLog log;
  ASSERT_TRUE(log.open(path, "sparkrec", columns, error)) << error;
  time_t before = time(nullptr);
  log.append({"1", "1"}, "sample");
  time_t after = time(nullptr);
  std::vector<std::string> lines = lines_of(read_whole_file(path));
  ASSERT_EQ(lines.size(), 2u);
  // A stamp such as 2024-05-01T12:00:00Z is 10 + 1 + 8 + 1 = 20 characters, which is where the
  // line is split below.
  ASSERT_EQ(lines[1].size(), 20u + std::string(",sparkrec,sample,1,1").size());
  struct tm parts {};
  ASSERT_NE(strptime(lines[1].substr(0, 20).c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts), nullptr);
  // timegm reads the fields as UTC; mktime would apply TZ and so hide a row stamped in local time.
  time_t written = timegm(&parts);
  // Stamps have whole seconds, so a row written within the same second equals both bounds.
  EXPECT_GE(written, before);
  EXPECT_LE(written, after);
}

TEST_F(EventLogTest, ValuesArePaddedOrCutToTheColumns) {
  std::string path = dir.file("run.csv");
  EventLog log;
  ASSERT_TRUE(log.open(path, "sparkrec", columns, error)) << error;
  // With two columns, one value leaves the second field empty, a third value is dropped, and no
  // values still give both commas.
  log.append({"7"}, "sample");
  log.append({"1", "2", "3"}, "sample");
  log.append({}, "sample");
  std::vector<std::string> lines = lines_of(read_whole_file(path));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_PRED2(matches, lines[1], timestamp_pattern + ",sparkrec,sample,7,");
  EXPECT_PRED2(matches, lines[2], timestamp_pattern + ",sparkrec,sample,1,2");
  EXPECT_PRED2(matches, lines[3], timestamp_pattern + ",sparkrec,sample,,");
}

TEST_F(EventLogTest, AppendBeforeOpenWritesNothing) {
  EventLog log;
  log.append({"1", "2"}, "sample");  // must not crash
  EXPECT_EQ(log.file, nullptr);
  // closed is true before the first open as well as after a shutdown, so it means "not accepting
  // rows" in both states.
  EXPECT_TRUE(log.closed);
}

TEST_F(EventLogTest, EndOfLifeWritesOneShutdownRow) {
  std::string path = dir.file("run.csv");
  {
    // The inner scope ends the log before the file is read, which is what produces the third line.
    EventLog log;
    ASSERT_TRUE(log.open(path, "sparkrec", columns, error)) << error;
    log.append({"312", "2"}, "sample");
  }
  std::string text = read_whole_file(path);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_PRED2(matches, lines[2], timestamp_pattern + ",sparkrec,shutdown,,");
}

TEST_F(EventLogTest, SecondRunAppendsWithoutSecondHeader) {
  std::string path = dir.file("run.csv");
  // Each pass builds and destroys its own log, so the file holds 1 header + 2 x (sample +
  // shutdown) = 5 lines.
  for (int run = 0; run < 2; ++run) {
    EventLog log;
    ASSERT_TRUE(log.open(path, "sparkrec", columns, error)) << error;
    log.append({std::to_string(run), "1"}, "sample");
  }
  std::vector<std::string> lines = lines_of(read_whole_file(path));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], header);
  EXPECT_PRED2(matches, lines[1], timestamp_pattern + ",sparkrec,sample,0,1");
  EXPECT_PRED2(matches, lines[2], timestamp_pattern + ",sparkrec,shutdown,,");
  EXPECT_PRED2(matches, lines[3], timestamp_pattern + ",sparkrec,sample,1,1");
  EXPECT_PRED2(matches, lines[4], timestamp_pattern + ",sparkrec,shutdown,,");
}

TEST_F(EventLogTest, EmptyFileGetsHeader) {
  std::string path = dir.file("run.csv");
  // A file that exists with zero bytes is treated like a new one, not as one with a foreign
  // header.
  write_whole_file(path, "");
  EventLog log;
  ASSERT_TRUE(log.open(path, "sparkrec", columns, error)) << error;
  EXPECT_EQ(read_whole_file(path), header + "\n");
}

TEST_F(EventLogTest, CrlfHeaderIsAccepted) {
  std::string path = dir.file("run.csv");
  std::string before = header + "\r\n2024-05-01T12:00:00Z,sparkrec,sample,312,2\r\n";
  write_whole_file(path, before);
  EventLog log;
  ASSERT_TRUE(log.open(path, "sparkrec", columns, error)) << error;
  // The old CRLF bytes must stay as they are, while the new row is expected to end in a plain
  // newline.
  log.append({"1", "2"}, "sample");
  std::string after = read_whole_file(path);
  ASSERT_EQ(after.substr(0, before.size()), before);
  EXPECT_PRED2(matches, after.substr(before.size()), timestamp_pattern + ",sparkrec,sample,1,2\n");
}

TEST_F(EventLogTest, CutShortLastLineIsEndedBeforeTheFirstRow) {
  // Neither content ends in a newline: one stops right after the header, the other inside a row.
  // Without an added newline the new row would be glued on, as in "sam" followed by a timestamp.
  struct Case {
    std::string content;
  } cases[] = {{header}, {header + "\n2024-05-01T12:00:00Z,sparkrec,sam"}};
  for (const Case& c : cases) {
    // The path is reused; the previous pass's log has already written its shutdown row by the time
    // the file is rewritten.
    std::string path = dir.file("run.csv");
    write_whole_file(path, c.content);
    EventLog log;
    ASSERT_TRUE(log.open(path, "sparkrec", columns, error)) << error;
    log.append({"1", "2"}, "sample");
    std::string after = read_whole_file(path);
    ASSERT_EQ(after.substr(0, c.content.size() + 1), c.content + "\n");
    EXPECT_PRED2(matches, after.substr(c.content.size() + 1),
                 timestamp_pattern + ",sparkrec,sample,1,2\n");
  }
}

TEST_F(EventLogTest, ForeignFirstLineIsRefusedAndFileUntouched) {
  const std::string long_line(5000, 'x');
  // The header must match exactly: other case, extra columns, a trailing space or a blank first
  // line are all refused, with or without a final newline. The shown text leaves out the line
  // ending, so "\r\n" is reported as an empty line.
  struct Case {
    std::string content;
    std::string shown;  // first line as the message names it
  } cases[] = {
      {"timestamp,app,event\n1,2,3\n", "timestamp,app,event"},
      {"timestamp,app,event", "timestamp,app,event"},
      {"TIMESTAMP,APP,EVENT,PROCESS_COUNT,PROCS_RUNNING\n",
       "TIMESTAMP,APP,EVENT,PROCESS_COUNT,PROCS_RUNNING"},
      {header + ",extra\n", header + ",extra"},
      {header + " \n", header + " "},
      {"\n" + header + "\n", ""},
      {"\r\n", ""},
      // Longer than any header: cut where a 4096-byte fgets buffer would cut it.
      {long_line + "\n", long_line.substr(0, 4095)},
      {header + long_line, (header + long_line).substr(0, 4095)},
      // A NUL must not end the comparison early (nor the message).
      {header + std::string(1, '\0') + "junk\n", header + "\\0junk"},
  };
  std::string path = dir.file("run.csv");
  for (const Case& c : cases) {
    write_whole_file(path, c.content);
    EventLog log;
    // Cleared so that a message left by the previous case cannot satisfy the comparison.
    error.clear();
    EXPECT_FALSE(log.open(path, "sparkrec", columns, error));
    EXPECT_EQ(error, refusal(path, c.shown));
    EXPECT_EQ(log.file, nullptr);
    EXPECT_TRUE(log.closed);
    EXPECT_EQ(read_whole_file(path), c.content);
  }
}

TEST_F(EventLogTest, MissingDirectoriesAreCreated) {
  std::string path = dir.file("logs/2024/05/run.csv");
  EventLog log;
  ASSERT_TRUE(log.open(path, "sparkrec", columns, error)) << error;
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("logs/2024/05")));
  EXPECT_EQ(read_whole_file(path), header + "\n");
}

TEST_F(EventLogTest, UnopenablePathsFailWithTheSystemsReason) {
  // A plain file used as a directory gives ENOTDIR, and a directory opened for writing gives
  // EISDIR; the message must carry that reason even though open also creates missing directories.
  write_whole_file(dir.file("plain"), "not a directory");
  ASSERT_EQ(mkdir((dir.file("folder")).c_str(), 0755), 0);
  struct Case {
    std::string path;
    int error_number;
  } cases[] = {
      {dir.file("plain/run.csv"), ENOTDIR},
      {dir.file("folder"), EISDIR},
  };
  for (const Case& c : cases) {
    EventLog log;
    EXPECT_FALSE(log.open(c.path, "sparkrec", columns, error));
    EXPECT_EQ(error, "cannot open logging file " + c.path + ": " + std::strerror(c.error_number));
    EXPECT_EQ(log.file, nullptr);
    EXPECT_TRUE(log.closed);
  }
  EXPECT_EQ(read_whole_file(dir.file("plain")), "not a directory");
}

TEST_F(EventLogTest, HeaderThatCannotBeWrittenIsAFailure) {
  EventLog log;
  // On Linux /dev/full opens normally but fails writes with ENOSPC, so the error has to come from
  // writing out the header, hence "cannot write" and not "cannot open".
  EXPECT_FALSE(log.open("/dev/full", "sparkrec", columns, error));
  EXPECT_EQ(error, std::string("cannot write logging file /dev/full: ") + std::strerror(ENOSPC));
  EXPECT_EQ(log.file, nullptr);
  EXPECT_TRUE(log.closed);
}

TEST_F(EventLogTest, FifoDoesNotHang) {
  std::string path = dir.file("pipe.csv");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  {
    // Nobody reading: a clear failure at once.
    EventLog log;
    // A blocking open of a FIFO for writing would wait for a reader; ENXIO is what a non-blocking,
    // write-only open reports when there is none.
    EXPECT_FALSE(log.open(path, "sparkrec", columns, error));
    EXPECT_EQ(error, "cannot open logging file " + path + ": " + std::strerror(ENXIO));
  }
  // The read end has to be open before the log is; O_NONBLOCK lets this open return although there
  // is no writer yet.
  int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    EventLog log;
    ASSERT_TRUE(log.open(path, "sparkrec", columns, error)) << error;
    // Set before the handle is closed by hand, so that the destructor leaves the pipe with the
    // header alone.
    log.closed = true;  // no shutdown row
    std::fclose(log.file);
    log.file = nullptr;
  }
  char buffer[256] = {};
  ssize_t n = ::read(reader, buffer, sizeof buffer - 1);
  ::close(reader);
  // A failed read returns -1, which must not be converted to a huge size_t.
  EXPECT_EQ(std::string(buffer, n > 0 ? size_t(n) : 0), header + "\n");
}

TEST_F(EventLogTest, UnreadableFileIsNotAppendedTo) {
  // Root reads everything, so the check runs as an ordinary user in a child.
  std::string path = dir.file("run.csv");
  std::string content = "someone else's data\n";
  write_whole_file(path, content);
  // Lets the unprivileged child pass through the directory, so that a refusal comes from the
  // file's own mode.
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  if (geteuid() == 0) {
    // Gives the file to the ids the child switches to, so the owner bits below apply to it.
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  }
  // The owner may write but not read: opening for append alone would succeed, yet the existing
  // header could not be checked.
  ASSERT_EQ(chmod(path.c_str(), 0200), 0);
  // Exit codes: 0 is the expected refusal, 1 means the log opened, 2 a wrong message, 3 that the
  // ids could not be changed, 4 that the file was still readable. The last two skip the test.
  int status =
      in_child([&] {
        // The group goes first, because after setuid the process no longer has the right to change
        // it.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 3;
        int probe = ::open(path.c_str(), O_RDONLY);
        if (probe >= 0) return 4;  // still readable: nothing to check
        EventLog log;
        std::string message;
        if (log.open(path, "sparkrec", columns, message)) return 1;
        return message == "cannot open logging file " + path + ": " + std::strerror(EACCES) ? 0 : 2;
      }).exit_code;
  if (status == 3 || status == 4) GTEST_SKIP() << "cannot make an unreadable file here";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_whole_file(path), content);
}

TEST_F(EventLogTest, HandleIsCloseOnExec) {
  EventLog log;
  ASSERT_TRUE(log.open(dir.file("run.csv"), "sparkrec", columns, error)) << error;
  int flags = fcntl(fileno(log.file), F_GETFD);
  ASSERT_NE(flags, -1);
  // Without this flag the descriptor would stay open in programs started through exec.
  EXPECT_TRUE(flags & FD_CLOEXEC);
}

TEST_F(EventLogTest, ExitAfterRegisteredShutdownWritesOneShutdownRow) {
  std::string path = dir.file("run.csv");
  int status = in_child([&] {
                 std::string message;
                 if (!event_log.open(path, "sparkrec", columns, message)) return 1;
                 // Exit runs handlers and static destructors in reverse order of registration, so
                 // this handler runs before event_log is destroyed; the destructor must then find
                 // the log closed and add no second row.
                 std::atexit(event_log_shutdown);
                 {
                   // The caller of append holds the mutex, and the block releases it before the
                   // child exits and the shutdown handler runs.
                   std::lock_guard<std::mutex> lock(event_log_mutex);
                   event_log.append({"312", "2"}, "sample");
                 }
                 return 0;  // exit(): the registered shutdown, then the static end of life
               }).exit_code;
  ASSERT_EQ(status, 0);
  std::vector<std::string> lines = lines_of(read_whole_file(path));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], header);
  EXPECT_PRED2(matches, lines[1], timestamp_pattern + ",sparkrec,sample,312,2");
  EXPECT_PRED2(matches, lines[2], timestamp_pattern + ",sparkrec,shutdown,,");
}

TEST_F(EventLogTest, StaticEndOfLifeWritesShutdownRowWhenStillOpen) {
  std::string path = dir.file("run.csv");
  int status = in_child([&] {
                 std::string message;
                 // No exit handler is registered here, so the shutdown row can come only from the
                 // destruction of event_log.
                 return event_log.open(path, "sparkrec", columns, message) ? 0 : 1;
               }).exit_code;
  ASSERT_EQ(status, 0);
  std::vector<std::string> lines = lines_of(read_whole_file(path));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_PRED2(matches, lines[1], timestamp_pattern + ",sparkrec,shutdown,,");
}

TEST_F(EventLogTest, NothingIsWrittenAfterShutdown) {
  std::string path = dir.file("run.csv");
  int status = in_child([&] {
                 std::string message;
                 if (!event_log.open(path, "sparkrec", columns, message)) return 1;
                 std::atexit(event_log_shutdown);
                 // Called by hand now and again by the exit handler, so a repeated shutdown must
                 // add nothing.
                 event_log_shutdown();
                 if (event_log.file != nullptr || !event_log.closed) return 2;
                 std::lock_guard<std::mutex> lock(event_log_mutex);
                 // This row must be dropped: the file ends up with the header and the shutdown
                 // row.
                 event_log.append({"1", "1"}, "sample");
                 return 0;
               }).exit_code;
  ASSERT_EQ(status, 0);
  std::vector<std::string> lines = lines_of(read_whole_file(path));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], header);
  EXPECT_PRED2(matches, lines[1], timestamp_pattern + ",sparkrec,shutdown,,");
}
