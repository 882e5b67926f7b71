/*
 * Wakes a poller through a pipe whose non-blocking ends keep both loops below from hanging.
 */
#include "frame/wake_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool open_wake_pipe(WakePipe& pipe) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    pipe = WakePipe{};
    return false;
  }
  pipe = WakePipe{ends[0], ends[1]};
  return true;
}

void notify_wake_pipe(const WakePipe& pipe) {
  const int saved_errno = errno;
  const int fd = pipe.write_end;
  if (fd >= 0) {
    const char byte = 1;
    // Retries only an interrupted write; a full pipe gives EAGAIN and ends the loop.
    while (write(fd, &byte, 1) < 0 && errno == EINTR) {
    }
  }
  errno = saved_errno;
}

void drain_wake_pipe(const WakePipe& pipe) {
  char buffer[64];
  while (read(pipe.read_end, buffer, sizeof buffer) > 0) {
  }
}
