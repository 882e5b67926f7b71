/* The floor of sampling one process: COUNT times, INTERVAL seconds apart on an absolute grid
 * (clock_nanosleep to start + k x INTERVAL, so that late wake-ups do not add up), pread
 * /proc/PID/stat and /proc/PID/statm, both opened once, and do nothing else (no parsing, no
 * output): one sleep and two reads a sample. A sampler that reads CPU time from stat and memory
 * from statm cannot do less.
 * Usage: proc_floor PID INTERVAL COUNT */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: proc_floor PID INTERVAL COUNT\n");
    return 2;
  }
  const int pid = atoi(argv[1]);
  const double interval = atof(argv[2]);
  const long count = atol(argv[3]);
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  const int stat_fd = open(path, O_RDONLY | O_CLOEXEC);
  snprintf(path, sizeof path, "/proc/%d/statm", pid);
  const int statm_fd = open(path, O_RDONLY | O_CLOEXEC);
  if (stat_fd < 0 || statm_fd < 0) return 1;

  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  char text[4096];
  long taken = 0;
  while (taken < count) {
    if (pread(stat_fd, text, sizeof text, 0) <= 0 || pread(statm_fd, text, sizeof text, 0) <= 0)
      break;
    if (++taken == count) break;
    const double offset = (double)taken * interval;
    struct timespec due = start;
    due.tv_sec += (time_t)offset;
    due.tv_nsec += (long)((offset - (double)(time_t)offset) * 1e9);
    if (due.tv_nsec >= 1000000000L) {
      due.tv_nsec -= 1000000000L;
      ++due.tv_sec;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, NULL) != 0) {
    }
  }
  return taken > 0 ? 0 : 1;
}
