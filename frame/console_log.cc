/*
 * Appends CSV rows to one log that stays open between runs. A run first has its file's first line
 * checked, then closes a log open under another path, opens its own if needed and writes a sample
 * row. Shutdown writes the last row and clears console_log, the shared pointer that tells whether
 * a log is open.
 */
#include "frame/console_log.h"

#include <time.h>

#include <cstdlib>
#include <cstring>

#include "frame/parent_directories.h"
#include "recorder/format_message.h"

FILE* console_log = nullptr;
std::string console_log_path;

static void write_row(const char* event) {
  char stamp[32];
  time_t now = time(nullptr);
  tm utc;
  gmtime_r(&now, &utc);
  strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  // The five trailing commas leave the five count columns empty, so the row keeps the header's
  // eight fields.
  std::fprintf(console_log, "%s,sparkrec,%s,,,,,\n", stamp, event);
  std::fflush(console_log);
}

enum class HeaderCheck { Absent, Present, Foreign };

// Looks at the first line of an existing file. `ends_in_newline` tells whether its last byte is
// "\n", so that a row is never glued onto a line cut short.
static HeaderCheck check_header(const std::string& path, std::string& first_line,
                                bool& ends_in_newline) {
  ends_in_newline = true;
  FILE* file = std::fopen(path.c_str(), "re");
  if (file == nullptr) return HeaderCheck::Absent;
  char line[4096] = {};
  // An empty file counts as absent, so it gets the header like a new one.
  if (std::fgets(line, sizeof line, file) == nullptr) {
    std::fclose(file);
    return HeaderCheck::Absent;
  }
  line[std::strcspn(line, "\r\n")] = '\0';
  first_line = line;
  if (first_line != console_log_header) {
    std::fclose(file);
    return HeaderCheck::Foreign;
  }
  if (std::fseek(file, -1, SEEK_END) == 0) ends_in_newline = std::fgetc(file) == '\n';
  std::fclose(file);
  return HeaderCheck::Present;
}

bool console_log_record_run(const std::string& path, RunResult& result) {
  create_parent_directories(path);
  std::string first_line;
  bool ends_in_newline = true;
  HeaderCheck header = check_header(path, first_line, ends_in_newline);
  // Refused before the switch below, so a log already open on another path stays open.
  if (header == HeaderCheck::Foreign) {
    result.lines.push_back(format_message(
        "sparkrec: error: logging file %s exists with different header '%s', expected '%s'; "
        "refusing to append/truncate",
        path.c_str(), first_line.c_str(), console_log_header));
    result.exit_code = 2;
    return false;
  }
  if (console_log != nullptr && console_log_path != path) console_log_shutdown();
  if (console_log == nullptr) {
    FILE* file = std::fopen(path.c_str(), "ae");
    if (file == nullptr) {
      result.lines.push_back(
          format_message("sparkrec: error: cannot open logging file %s", path.c_str()));
      result.exit_code = 2;
      return false;
    }
    console_log = file;
    console_log_path = path;
    if (header == HeaderCheck::Absent) {
      std::fprintf(console_log, "%s\n", console_log_header);
    } else if (!ends_in_newline) {
      std::fputc('\n', console_log);
    }
    std::fflush(console_log);
    // Each newly opened log registers the hook again; at exit the first call closes the log and
    // later ones find console_log null and do nothing.
    std::atexit(console_log_at_exit);
  }
  write_row("sample");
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
