#include "recorder/shell_command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "recorder/descriptor_limit.h"
#include "recorder/process_sample.h"

// The exec is done when the pipe closes, but the shell is not loaded yet: the first sample would
// see a process of a few pages. It has loaded once it sleeps waiting for its command (or has
// ended); a shell that computes by itself is taken as loaded after a few milliseconds of CPU.
// Waiting for a processor on a loaded machine uses none, so that wait is not cut short (up to a
// second); without the process's CPU clock, a few milliseconds of waiting stand in for it.
static void wait_until_loaded(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  clockid_t cpu_clock;
  const bool timed_by_cpu = clock_getcpuclockid(pid, &cpu_clock) == 0;
  const timespec pause = {0, 1000 * 1000};
  const int most_tries = timed_by_cpu ? 1000 : 20;
  for (int tries = 0; tries < most_tries; ++tries) {
    char text[1024];
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return;
    text[n] = '\0';
    StatFields fields;
    // Loading is running or waiting on the kernel (D: page faults under memory pressure).
    if (!parse_stat_fields(text, fields) || (fields.state != 'R' && fields.state != 'D')) return;
    timespec used{};
    if (timed_by_cpu && (clock_gettime(cpu_clock, &used) != 0 ||
                         used.tv_sec > 0 || used.tv_nsec >= 5 * 1000 * 1000))
      return;
    nanosleep(&pause, nullptr);
  }
}

// The resident set of the calling process in kB, from its statm; 0 where it cannot be read.
// Only async-signal-safe calls: it runs in the forked child.
static long own_resident_kb(long page_kb) {
  const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  // "size resident shared ...": the second field.
  ssize_t i = 0;
  while (i < n && text[i] != ' ') ++i;
  long pages = 0;
  for (++i; i < n && text[i] >= '0' && text[i] <= '9'; ++i) pages = pages * 10 + (text[i] - '0');
  return pages * page_kb;
}

bool start_shell_command(const std::string& command, ShellCommand& shell) {
  shell = ShellCommand{};
  const char* text = command.c_str();
  const long page_kb = sysconf(_SC_PAGESIZE) / 1024;
  // Closed by the exec: end of file on the read end says the shell runs. Before it, the child
  // writes what its copy of this program holds, which the shell's ru_maxrss counts too.
  int started[2];
  if (pipe2(started, O_CLOEXEC) != 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls here: the parent may have other threads.
    close(started[0]);
    // An ignored SIGPIPE would be inherited through the exec; the command gets the usual one.
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The tree's reader may have raised its descriptor limit for itself.
    restore_descriptor_limit();
    // The code run after the read must not grow the copy past what it says: pages of the
    // libraries are mapped into a forked child only as it touches them (a sanitizer's write and
    // exec interceptors are tens of kB). So the write and the exec are made once before it, the
    // write empty and the exec of no file, which fails at once.
    if (write(started[1], "", 0) < 0) {
      // Nothing to do: the real write below says whether the pipe takes it.
    }
    execl("", "sh", static_cast<char*>(nullptr));
    const long copy_kb = own_resident_kb(page_kb);
    if (write(started[1], &copy_kb, sizeof copy_kb) < 0) {
      // The parent then knows nothing of the copy; the shell runs all the same.
    }
    execl("/bin/sh", "sh", "-c", text, static_cast<char*>(nullptr));
    _exit(127);
  }
  const int fork_errno = errno;
  close(started[1]);
  if (pid < 0) {
    close(started[0]);
    errno = fork_errno;
    return false;
  }
  long copy_kb = 0;
  size_t got = 0;
  for (;;) {
    char piece[sizeof copy_kb];
    const ssize_t n = read(started[0], piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n && got < sizeof copy_kb; ++i, ++got)
      reinterpret_cast<char*>(&copy_kb)[got] = piece[i];
  }
  close(started[0]);
  if (got == sizeof copy_kb) shell.forked_copy_kb = copy_kb;
  shell.pid = pid;
  wait_until_loaded(pid);
#ifdef SYS_pidfd_open
  shell.end_fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (shell.end_fd >= 0) fcntl(shell.end_fd, F_SETFD, FD_CLOEXEC);
#endif
  shell.end.kind = CommandEnd::StillRunning;
  return true;
}

// The own CPU time of an ended shell not yet reaped, from its zombie's CPU clock, which still
// holds it to the nanosecond, or from its stat (whole ticks, user and system cut apart) where
// the clock is refused; -1 where it cannot be read.
static long long ended_own_ns(pid_t pid) {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
      info.si_pid != pid)
    return -1;
  clockid_t clock{};
  uint64_t ns = 0;
  if (clock_getcpuclockid(pid, &clock) == 0 && read_cpu_clock_ns(clock, ns))
    return static_cast<long long>(ns);
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* file = std::fopen(path, "re");
  if (file == nullptr) return -1;
  char text[1024];
  const size_t length = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  text[length] = '\0';
  StatFields fields;
  if (!parse_stat_fields(text, fields)) return -1;
  return static_cast<long long>(ticks_to_ns(fields.utime + fields.stime));
}

bool shell_command_ended(ShellCommand& shell) {
  if (shell.reaped) return true;
  shell.ended_own_ns = ended_own_ns(shell.pid);
  int status = 0;
  pid_t result = wait4(shell.pid, &status, WNOHANG, &shell.usage);
  if (result == 0) return false;
  shell.reaped = true;
  if (result == shell.pid) {
    const rusage& usage = shell.usage;
    shell.reaped_cpu_ns =
        (static_cast<long long>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL +
         usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) *
        1000LL;
  }
  if (result == shell.pid && WIFEXITED(status)) {
    shell.end = {CommandEnd::Exited, WEXITSTATUS(status)};
  } else if (result == shell.pid && WIFSIGNALED(status)) {
    shell.end = {CommandEnd::Signalled, WTERMSIG(status)};
  } else {
    // Not ours to wait for any more (SIGCHLD ignored): gone, and how is not known.
    shell.end = {CommandEnd::Exited, 0};
  }
  return true;
}

void close_shell_command(ShellCommand& shell) {
  if (shell.end_fd >= 0) close(shell.end_fd);
  shell.end_fd = -1;
}
