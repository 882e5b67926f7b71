/*
 * Appends a "sample" row to a CSV log for each recorded run and a "shutdown" row when the log
 * closes. The file stays open between runs in shared globals, and is opened anew when the path
 * changes or no longer names the open file.
 */
#include "run/console_log.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "frame/csv_log.h"
#include "frame/format_message.h"

FILE* console_log = nullptr;
std::string console_log_path;
bool console_log_write_failed = false;

static bool write_row(const char* event) {
  const std::string fields = std::string("sparkrec,") + event + ",,,,,\n";
  return append_csv_row(console_log, console_log_path, console_log_header, fields,
                        console_log_write_failed);
}

// The path still names the file the log holds open (it was not moved away or replaced).
static bool still_open_on(const std::string& path) {
  if (console_log == nullptr || console_log_path != path) return false;
  struct stat named {
  }, held{};
  // Device and inode together identify a file, so a log that was renamed and recreated under the
  // same path counts as a different one.
  return stat(path.c_str(), &named) == 0 && fstat(fileno(console_log), &held) == 0 &&
         named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// Returns false in every case, so that a caller can report the error and leave in one statement.
static bool refuse(RunResult& result, std::string line) {
  result.lines.push_back(std::move(line));
  result.exit_code = 2;
  return false;
}

bool console_log_record_run(const std::string& path, RunResult& result) {
  if (!still_open_on(path)) {
    CsvLogOpening opening = open_csv_log(path, console_log_header);
    switch (opening.outcome) {
      case CsvLogOutcome::Opened:
        break;
      case CsvLogOutcome::ForeignHeader:
        return refuse(result,
                      format_message("sparkrec: error: logging file %s exists with "
                                     "different header '%s', expected '%s'; refusing "
                                     "to append/truncate",
                                     path.c_str(), opening.first_line.c_str(), console_log_header));
      case CsvLogOutcome::CannotOpen:
        return refuse(result,
                      format_message("sparkrec: error: cannot open logging file %s", path.c_str()));
      case CsvLogOutcome::CannotWrite:
        return refuse(result, format_message("sparkrec: error: cannot write logging file %s: %s",
                                             path.c_str(), std::strerror(opening.error_number)));
    }
    // The old log is closed only once the new one is open, so a refused path leaves it in use; its
    // shutdown row must be written before the globals change.
    if (console_log != nullptr) console_log_shutdown();
    console_log = opening.file;
    console_log_path = path;
    console_log_write_failed = false;
    // Registered again at each opening; the extra calls at exit find console_log null and do
    // nothing.
    std::atexit(console_log_at_exit);
  }
  // A failed write turns only a 0 exit code into 1, keeping an earlier failure's code, and the run
  // still counts as recorded.
  if (!write_row("sample") && result.exit_code == 0) result.exit_code = 1;
  return true;
}

void console_log_shutdown() {
  if (console_log == nullptr) return;
  write_row("shutdown");
  std::fclose(console_log);
  console_log = nullptr;
}

void console_log_at_exit() {
  if (console_log != nullptr) console_log_shutdown();
}
