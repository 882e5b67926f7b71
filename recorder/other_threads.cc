/*
 * Lists a process's task directory and offers each thread's file to the callback until one is
 * kept.
 */
#include "recorder/other_threads.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

bool take_other_thread_file(pid_t pid, const char* name, const std::function<bool(int fd)>& take) {
  char path[96];
  std::snprintf(path, sizeof path, "/proc/%d/task", static_cast<int>(pid));
  DIR* tasks = opendir(path);
  if (tasks == nullptr) return false;
  bool kept = false;
  while (!kept) {
    const dirent* entry = readdir(tasks);
    if (entry == nullptr) break;
    const int tid = std::atoi(entry->d_name);
    // "." and ".." convert to 0 and are dropped here with the leader, whose tid equals the pid.
    if (tid <= 0 || tid == pid) continue;
    std::snprintf(path, sizeof path, "/proc/%d/task/%d/%s", static_cast<int>(pid), tid, name);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    // A thread can end between the listing and this open.
    if (fd < 0) continue;
    kept = take(fd);
    if (!kept) ::close(fd);
  }
  closedir(tasks);
  return kept;
}
