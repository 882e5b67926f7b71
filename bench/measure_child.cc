// Runs one command and prints what it cost, from wait4: user and system CPU seconds to the
// microsecond (finer than /usr/bin/time's hundredths, which matter when a run costs tens of
// milliseconds), peak resident memory, wall time and exit status. The command's standard
// output goes to /dev/null, so that writing it to a terminal or a pipe costs nothing.
// Usage: measure_child COMMAND [ARGUMENT...]
// Prints: user_seconds system_seconds max_rss_kb wall_seconds exit_status
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

static double seconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

static double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: measure_child COMMAND [ARGUMENT...]\n");
    return 2;
  }
  const double start = now();
  pid_t child = fork();
  if (child < 0) {
    std::perror("measure_child: fork");
    return 1;
  }
  if (child == 0) {
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    execvp(argv[1], argv + 1);
    std::perror("measure_child: exec");
    _exit(127);
  }
  int status = 0;
  rusage usage = {};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("measure_child: wait4");
      return 1;
    }
  }
  const double wall = now() - start;
  int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%.6f %.6f %ld %.6f %d\n", seconds(usage.ru_utime), seconds(usage.ru_stime),
              usage.ru_maxrss, wall, exit_status);
  return 0;
}
