#include "recorder/given_pid.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/format_message.h"
#include "recorder/other_threads.h"
#include "recorder/process_sample.h"

// A thread of the process other than its leader that has not ended. A leader that called
// pthread_exit reads as a zombie while the process runs on in its other threads.
static bool has_live_thread(int pid) {
  std::string text(1024, '\0');
  return take_other_thread_file(pid, "stat", [&](int fd) {
    size_t length = 0;
    StatFields fields;
    const bool live = read_text_from_start(fd, text, length) &&
                      parse_stat_fields(text.c_str(), fields) && fields.state != 'Z' &&
                      fields.state != 'X';
    ::close(fd);  // only its answer is wanted
    return live;
  });
}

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
    } else if (fields.state == 'Z' && !has_live_thread(pid)) {
      message = format_message("sparkrec: process %d has ended (a zombie not yet reaped by its "
                               "parent)", pid);
      return false;
    }
  }
  if (!refused) return true;
  message = format_message("sparkrec: cannot read process %d: %s", pid, std::strerror(EACCES));
  return false;
}
