/*
 * Builds the /proc path in a local buffer and opens it close-on-exec.
 */
#include "recorder/open_proc_file.h"

#include <fcntl.h>

#include <cstdio>

int open_proc_file(pid_t pid, const char* name) {
  char path[96];
  std::snprintf(path, sizeof path, "/proc/%d/%s", static_cast<int>(pid), name);
  return ::open(path, O_RDONLY | O_CLOEXEC);
}
