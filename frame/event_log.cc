// Opening checks the first line of an existing file before anything is written: a file with a
// different first line is left exactly as it is. Rows are built whole and written with one call
// under event_log_mutex, so concurrent writers never interleave inside a line.
#include "frame/event_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "frame/parent_directories.h"

// The mutex is defined first so that it outlives the log during static destruction.
std::mutex event_log_mutex;
EventLog event_log;

namespace {

// A first line longer than this cannot be a header, whatever follows it.
constexpr size_t first_line_limit = 4095;

std::string header_line(const std::vector<std::string>& columns) {
  std::string header = "timestamp,app,event";
  for (const std::string& column : columns) header += "," + column;
  return header;
}

std::string system_reason(int error_number) { return std::strerror(error_number); }

enum class HeaderCheck { Absent, Present, Foreign, Failed };

struct ExistingFile {
  HeaderCheck check = HeaderCheck::Absent;
  std::string first_line;       // as read, trailing CR and LF removed
  bool ends_in_newline = true;  // false: the last line was cut short
  int error_number = 0;
};

// Reads the first line of a regular file without blocking on anything else: a FIFO or a terminal
// given as the log path would otherwise wait for input before the log ever opens.
ExistingFile inspect_existing(const std::string& path, size_t limit) {
  ExistingFile result;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is created by the append. Any other reason (an unreadable file, say) means
    // the header cannot be checked, so the file must not be touched.
    if (errno != ENOENT) {
      result.check = HeaderCheck::Failed;
      result.error_number = errno;
    }
    return result;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
    ::close(fd);
    return result;
  }
  std::string line;
  bool line_complete = false;
  char buffer[4096];
  while (line.size() <= limit) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.check = HeaderCheck::Failed;
      result.error_number = errno;
      ::close(fd);
      return result;
    }
    if (n == 0) break;
    const char* newline = static_cast<const char*>(std::memchr(buffer, '\n', size_t(n)));
    line.append(buffer, newline ? size_t(newline - buffer) : size_t(n));
    if (newline) {
      line_complete = true;
      break;
    }
  }
  if (line.empty() && !line_complete) {
    ::close(fd);
    return result;  // emptied since the fstat: nothing to check against
  }
  char last = '\n';
  if (pread(fd, &last, 1, st.st_size - 1) == 1) result.ends_in_newline = last == '\n';
  ::close(fd);

  bool too_long = line.size() > limit;
  if (too_long) line.resize(limit);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  result.first_line = line;
  result.check = HeaderCheck::Foreign;
  return result;
}

// Shown inside the refusal message, which is printed as a C string.
std::string printable(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\0')
      out += "\\0";
    else
      out += c;
  }
  return out;
}

std::string utc_timestamp() {
  char text[32] = "";
  time_t now = time(nullptr);
  struct tm parts {};
  if (gmtime_r(&now, &parts) != nullptr) strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

void write_shutdown_and_close(EventLog& log) {
  if (log.file == nullptr || log.closed) return;
  log.append({}, "shutdown");
  std::fclose(log.file);
  log.file = nullptr;
  log.closed = true;
}

}  // namespace

bool EventLog::open(const std::string& path, const std::string& app_name,
                    const std::vector<std::string>& column_names, std::string& error) {
  app = app_name;
  columns = column_names;
  create_parent_directories(path);
  std::string expected = header_line(columns);

  ExistingFile existing = inspect_existing(path, std::max(first_line_limit, expected.size() + 1));
  if (existing.check == HeaderCheck::Failed) {
    error = "cannot open logging file " + path + ": " + system_reason(existing.error_number);
    return false;
  }
  if (existing.check == HeaderCheck::Foreign) {
    if (existing.first_line != expected) {
      error = "logging file " + path + " exists with different header '" +
              printable(existing.first_line) + "', expected '" + expected +
              "'; refusing to append/truncate";
      return false;
    }
    existing.check = HeaderCheck::Present;
  }

  // Close-on-exec, so a command the program starts does not inherit the log. Non-blocking only
  // for the open itself: a FIFO without a reader fails at once instead of hanging.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) {
    error = "cannot open logging file " + path + ": " + system_reason(errno);
    return false;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FILE* handle = fdopen(fd, "a");
  if (handle == nullptr) {
    int saved = errno;
    ::close(fd);
    error = "cannot open logging file " + path + ": " + system_reason(saved);
    return false;
  }

  std::string lead;
  // A last line cut short by an earlier crash or a full disk would swallow our first row.
  if (existing.check == HeaderCheck::Present && !existing.ends_in_newline) lead += '\n';
  if (existing.check == HeaderCheck::Absent) lead += expected + "\n";
  if (!lead.empty()) {
    std::fwrite(lead.data(), 1, lead.size(), handle);
    if (std::fflush(handle) != 0) {
      // Without its header the file would be refused by every later run.
      int saved = errno;
      std::fclose(handle);
      error = "cannot write logging file " + path + ": " + system_reason(saved);
      return false;
    }
  }
  file = handle;
  closed = false;
  return true;
}

void EventLog::append(const std::vector<std::string>& values, const char* event) {
  if (file == nullptr) return;
  std::string row = utc_timestamp() + "," + app + "," + (event ? event : "");
  for (size_t i = 0; i < columns.size(); ++i) {
    row += ',';
    if (i < values.size()) row += values[i];
  }
  row += '\n';
  std::fwrite(row.data(), 1, row.size(), file);
  std::fflush(file);
}

EventLog::~EventLog() { write_shutdown_and_close(*this); }

void event_log_shutdown() {
  std::lock_guard<std::mutex> lock(event_log_mutex);
  write_shutdown_and_close(event_log);
}
