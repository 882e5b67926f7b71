#include "recorder/output_watch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static int watched_fd = -1;

void watch_standard_output() {
  struct stat info {};
  const int flags = fcntl(STDOUT_FILENO, F_GETFL);
  // A read end handed over as standard output reports its writers' going, not a reader's.
  const bool writable = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
  const bool watchable = writable && fstat(STDOUT_FILENO, &info) == 0 &&
                         (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
  watched_fd = watchable ? STDOUT_FILENO : -1;
}

int watched_output_fd() { return watched_fd; }
