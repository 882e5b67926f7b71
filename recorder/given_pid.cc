#include "recorder/given_pid.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "frame/format_message.h"
#include "recorder/process_sample.h"

bool check_given_pid(int pid, std::string& message) {
  // kill() below would take 0 or less for a process group, or for every process.
  if (pid <= 0) return true;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  bool refused = false;
  if (fd < 0) {
    // hidepid=1 refuses the files (EPERM or EACCES); hidepid=2 hides the process, which still
    // answers kill() with EPERM where a process that is gone answers ESRCH.
    refused = errno == EACCES || errno == EPERM ||
              (errno == ENOENT && kill(pid, 0) != 0 && errno == EPERM);
  } else {
    std::string text(1024, '\0');  // a stat line in one read
    size_t length = 0;
    StatFields fields;
    errno = 0;
    const bool read = read_text_from_start(fd, text, length) &&
                      parse_stat_fields(text.c_str(), fields);
    const int read_error = errno;
    ::close(fd);
    if (!read) {
      refused = read_error == EACCES || read_error == EPERM;
    } else if (fields.state == 'Z') {
      message = format_message("sparkrec: process %d has ended (a zombie not yet reaped by its "
                               "parent)", pid);
      return false;
    }
  }
  if (!refused) return true;
  message = format_message("sparkrec: cannot read process %d: %s", pid, std::strerror(EACCES));
  return false;
}
