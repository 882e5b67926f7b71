// Runs one command and prints what it cost, from wait4: user and system CPU seconds to the
// microsecond (finer than /usr/bin/time's hundredths, which matter when a run costs tens of
// milliseconds), peak resident memory, wall time and exit status. The command's standard
// output goes to /dev/null, so that writing it to a terminal or a pipe costs nothing.
//
// With --stderr-pty COLUMNS the command's standard error is a pseudo-terminal of that width
// instead, whose output is read and thrown away as it comes, as a terminal takes it: what a
// program draws on a terminal is then part of what it costs.
//
// Usage: measure_child [--stderr-pty COLUMNS] COMMAND [ARGUMENT...]
// Prints: user_seconds system_seconds max_rss_kb wall_seconds exit_status
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

static double seconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

static double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

static int usage() {
  std::fprintf(stderr, "usage: measure_child [--stderr-pty COLUMNS] COMMAND [ARGUMENT...]\n");
  return 2;
}

int main(int argc, char** argv) {
  int first = 1;
  int pty_columns = 0;
  if (argc > 2 && std::strcmp(argv[1], "--stderr-pty") == 0) {
    pty_columns = std::atoi(argv[2]);
    if (pty_columns <= 0 || pty_columns > 1000) return usage();
    first = 3;
  }
  if (argc <= first) return usage();

  int master = -1;
  int slave = -1;
  if (pty_columns > 0) {
    winsize size = {};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(pty_columns);
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
      std::perror("measure_child: openpty");
      return 1;
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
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
    if (slave >= 0) {
      dup2(slave, STDERR_FILENO);
      close(slave);
    }
    execvp(argv[first], argv + first);
    std::perror("measure_child: exec");
    _exit(127);
  }
  if (slave >= 0) close(slave);

  int status = 0;
  rusage usage = {};
  for (;;) {
    const pid_t ended = wait4(child, &status, master >= 0 ? WNOHANG : 0, &usage);
    if (ended == child) break;
    if (ended < 0 && errno != EINTR) {
      std::perror("measure_child: wait4");
      return 1;
    }
    if (master >= 0) {
      // Whatever the terminal got; a closed program side reads as an error, and then the
      // child is waited for a little later.
      pollfd ready = {master, POLLIN, 0};
      if (poll(&ready, 1, 50) > 0) {
        char buffer[4096];
        if (read(master, buffer, sizeof buffer) < 0) poll(nullptr, 0, 5);
      }
    }
  }
  const double wall = now() - start;
  int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%.6f %.6f %ld %.6f %d\n", seconds(usage.ru_utime), seconds(usage.ru_stime),
              usage.ru_maxrss, wall, exit_status);
  return 0;
}
