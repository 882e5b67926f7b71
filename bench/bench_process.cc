/*
 * Forks and execs a child whose pid then serves to read its /proc files as text until reap
 * collects it, after which the kernel may give that pid to another process.
 */
#include "bench/bench_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/support/wait_until.h"

pid_t spawn_quietly(const std::vector<std::string>& argv,
                    const std::vector<std::pair<std::string, std::string>>& set,
                    const std::vector<std::string>& unset) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The death signal covers only a parent that dies after prctl; one that died since the fork
  // shows as a changed parent pid, and the child then leaves by itself.
  if (getppid() != parent) _exit(127);
  const int null_fd = open("/dev/null", O_RDWR);
  dup2(null_fd, 0);
  dup2(null_fd, 1);
  for (const auto& [name, value] : set) setenv(name.c_str(), value.c_str(), 1);
  for (const std::string& name : unset) unsetenv(name.c_str());
  execvp(args[0], args.data());
  // Reached only when execvp fails; _exit then skips the exit handlers and stdio buffers copied
  // from the parent.
  std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
  _exit(127);
}

std::string read_small_file(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  close(fd);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string proc_path(pid_t pid, const char* name) {
  return "/proc/" + std::to_string(pid) + "/" + name;
}

long status_kb(pid_t pid, const char* field) {
  const std::string text = read_small_file(proc_path(pid, "status"));
  const size_t at = text.find(field);
  if (at == std::string::npos) return -1;
  // atol skips the blanks after the field and stops at the unit, so "VmRSS:" followed by " 1024
  // kB" gives 1024.
  return std::atol(text.c_str() + at + std::strlen(field));
}

int reap(pid_t pid, double timeout_s) {
  int status = 0;
  if (!wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout_s)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return 128 + SIGKILL;
  }
  // An exit(3) gives 3, an end by SIGTERM (15) gives 143.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
