// Opening: the path is opened for appending first (non-blocking, so a FIFO nobody reads fails at
// once instead of waiting for a reader), then, for a regular file, locked and read back through
// a second, read-only descriptor on the same file. A file that can be written but not read is
// refused rather than taken for an empty one.
#include "frame/csv_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "frame/parent_directories.h"

namespace {

// A first line longer than this is shown cut here; it cannot be a header either way.
constexpr size_t first_line_limit = 4095;

// Our own writers hold the lock for one row. A program that holds it far longer must not hold
// up the run, nor a stop: after this a row is written without the lock (one append, which the
// system does not interleave with other appends on a local file). Opening waits longer, since it
// reads the first line back and may write the header.
constexpr auto open_lock_patience = std::chrono::milliseconds(500);
constexpr auto row_lock_patience = std::chrono::milliseconds(100);

bool lock_file(int fd, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return false;  // a file system without locks
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// 0, or the reason the text could not be written whole.
int write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

// Writes `text` at the end of the locked file; on failure the file is cut back to `size_before`,
// so that no part of it stays behind.
int append_whole(int fd, const std::string& text, off_t size_before) {
  int error = write_all(fd, text.data(), text.size());
  if (error != 0 && size_before >= 0) {
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size > size_before) {
      while (ftruncate(fd, size_before) != 0 && errno == EINTR) {
      }
    }
  }
  return error;
}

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

struct FirstLine {
  std::string text;  // up to the first "\n", at most `limit` bytes
  int error_number = 0;
};

FirstLine read_first_line(int fd, size_t limit) {
  FirstLine line;
  char buffer[4096];
  off_t offset = 0;
  while (line.text.size() < limit) {
    ssize_t n = pread(fd, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      line.error_number = errno;
      break;
    }
    if (n == 0) break;
    const char* newline = static_cast<const char*>(std::memchr(buffer, '\n', size_t(n)));
    line.text.append(buffer, newline ? size_t(newline - buffer) : size_t(n));
    if (newline) break;
    offset += n;
  }
  if (line.text.size() > limit) line.text.resize(limit);
  return line;
}

bool ends_in_newline(int fd, off_t size) {
  char last = '\n';
  return size == 0 || pread(fd, &last, 1, size - 1) != 1 || last == '\n';
}

CsvLogOpening failure(CsvLogOutcome outcome, int error_number) {
  CsvLogOpening result;
  result.outcome = outcome;
  result.error_number = error_number;
  return result;
}

// With the lock held: what the regular file holds decides what is written before the first row.
CsvLogOpening check_and_lead(int fd, const std::string& path, const std::string& header) {
  int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (reader < 0) return failure(CsvLogOutcome::CannotOpen, errno);
  struct stat ours {
  }, theirs{};
  if (fstat(fd, &ours) != 0 || fstat(reader, &theirs) != 0) {
    int saved = errno;
    ::close(reader);
    return failure(CsvLogOutcome::CannotOpen, saved);
  }
  if (ours.st_dev != theirs.st_dev || ours.st_ino != theirs.st_ino) {
    // The path was replaced between the two opens; what it names now is not what we hold.
    ::close(reader);
    return failure(CsvLogOutcome::CannotOpen, EAGAIN);
  }

  std::string lead;
  if (ours.st_size == 0) {
    lead = header + "\n";
  } else {
    FirstLine line = read_first_line(reader, std::max(first_line_limit, header.size() + 1));
    if (line.error_number != 0) {
      ::close(reader);
      return failure(CsvLogOutcome::CannotOpen, line.error_number);
    }
    std::string& text = line.text;
    while (!text.empty() && text.back() == '\r') text.pop_back();
    if (text != header) {
      ::close(reader);
      CsvLogOpening result;
      result.outcome = CsvLogOutcome::ForeignHeader;
      result.first_line = printable(text);
      return result;
    }
    if (!ends_in_newline(reader, ours.st_size)) lead.push_back('\n');
  }
  ::close(reader);
  if (!lead.empty()) {
    int error = append_whole(fd, lead, ours.st_size);
    // Without its header the file would be refused by every later run.
    if (error != 0) return failure(CsvLogOutcome::CannotWrite, error);
  }
  CsvLogOpening result;
  result.outcome = CsvLogOutcome::Opened;
  return result;
}

}  // namespace

CsvLogOpening open_csv_log(const std::string& path, const std::string& header) {
  create_parent_directories(path);
  // Close-on-exec, so that a command the program starts does not inherit the log.
  int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) return failure(CsvLogOutcome::CannotOpen, errno);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    int saved = errno;
    ::close(fd);
    return failure(CsvLogOutcome::CannotOpen, saved);
  }

  CsvLogOpening result;
  if (S_ISREG(st.st_mode)) {
    bool locked = lock_file(fd, open_lock_patience);
    result = check_and_lead(fd, path, header);
    if (locked) flock(fd, LOCK_UN);
  } else if (int error = append_whole(fd, header + "\n", -1); error != 0) {
    result = failure(CsvLogOutcome::CannotWrite, error);
  } else {
    result.outcome = CsvLogOutcome::Opened;
  }
  if (result.outcome != CsvLogOutcome::Opened) {
    ::close(fd);
    return result;
  }

  // Rows wait for a slow reader rather than being lost.
  int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  result.file = fdopen(fd, "a");
  if (result.file == nullptr) {
    int saved = errno;
    ::close(fd);
    return failure(CsvLogOutcome::CannotOpen, saved);
  }
  return result;
}

std::string csv_timestamp() {
  char text[32] = "";
  time_t now = time(nullptr);
  struct tm parts {};
  if (gmtime_r(&now, &parts) != nullptr) strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

bool append_csv_row(FILE* file, const std::string& path, const std::string& header,
                    const std::string& fields, bool& write_failed) {
  if (file == nullptr) return false;
  const int fd = fileno(file);
  struct stat st {};
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const bool locked = regular && lock_file(fd, row_lock_patience);
  // Only under the lock is the size ours to cut back to.
  off_t size_before = -1;
  std::string text;
  if (regular && fstat(fd, &st) == 0) {
    if (locked) size_before = st.st_size;
    // Emptied under us (logrotate's copytruncate, `: > log`): without its header again the file
    // would be refused by the next run.
    if (st.st_size == 0) text = header + "\n";
  }
  // Stamped after the wait for the lock, when it is written.
  text += csv_timestamp() + "," + fields;
  int error = append_whole(fd, text, size_before);
  if (locked) flock(fd, LOCK_UN);
  if (error == 0) return true;
  if (!write_failed) {
    write_failed = true;
    std::fprintf(stderr, "sparkrec: error: cannot write logging file %s: %s\n", path.c_str(),
                 std::strerror(error));
    std::fflush(stderr);
  }
  return false;
}
