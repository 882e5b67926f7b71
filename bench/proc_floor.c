/* The floor of sampling one process: COUNT times, INTERVAL seconds apart, read
 * /proc/PID/stat and /proc/PID/status and do nothing else (no parsing, no output).
 * By default each file is opened, read once and closed for every sample; with --keep-open
 * both are opened once and re-read with pread from offset 0.
 * Usage: proc_floor [--keep-open] PID INTERVAL COUNT */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int read_once(const char* path, char* text, size_t size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  ssize_t n = read(fd, text, size);
  close(fd);
  return n > 0;
}

int main(int argc, char** argv) {
  int keep_open = argc > 1 && strcmp(argv[1], "--keep-open") == 0;
  if (argc != 4 + keep_open) {
    fprintf(stderr, "usage: proc_floor [--keep-open] PID INTERVAL COUNT\n");
    return 2;
  }
  int pid = atoi(argv[1 + keep_open]);
  double interval = atof(argv[2 + keep_open]);
  long count = atol(argv[3 + keep_open]);
  struct timespec pause;
  pause.tv_sec = (time_t)interval;
  pause.tv_nsec = (long)((interval - (double)pause.tv_sec) * 1e9);

  char stat_path[64];
  char status_path[64];
  snprintf(stat_path, sizeof stat_path, "/proc/%d/stat", pid);
  snprintf(status_path, sizeof status_path, "/proc/%d/status", pid);
  int stat_fd = -1;
  int status_fd = -1;
  if (keep_open) {
    stat_fd = open(stat_path, O_RDONLY | O_CLOEXEC);
    status_fd = open(status_path, O_RDONLY | O_CLOEXEC);
    if (stat_fd < 0 || status_fd < 0) return 1;
  }

  char text[4096];
  long taken = 0;
  for (; taken < count; ++taken) {
    int ok =
        keep_open
            ? pread(stat_fd, text, sizeof text, 0) > 0 && pread(status_fd, text, sizeof text, 0) > 0
            : read_once(stat_path, text, sizeof text) && read_once(status_path, text, sizeof text);
    if (!ok) break;
    if (taken + 1 < count) nanosleep(&pause, NULL);
  }
  return taken > 0 ? 0 : 1;
}
