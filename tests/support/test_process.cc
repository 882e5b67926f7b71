/*
 * Starts, watches and ends child processes, and reads facts about them from /proc, waitpid and
 * getrusage. A process from start_process stays a child of the test until a waitpid collects it,
 * here or elsewhere; its CPU time counts in reaped_children_cpu_seconds from then on.
 */
#include "tests/support/test_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/support/process_start.h"

extern char** environ;

pid_t start_process(const std::vector<std::string>& argv) {
  std::vector<std::string> copies = argv;
  std::vector<char*> pointers;
  // posix_spawn takes mutable char pointers, so these point into `copies`, which must stay
  // unchanged until the call returns.
  for (std::string& s : copies) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn_when_allowed(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0)
    return -1;
  return pid;
}

bool wait_until_sleeping(pid_t pid, double timeout_seconds) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    char line[1024] = {};
    if (FILE* file = std::fopen(path, "re")) {
      if (std::fgets(line, sizeof line, file) == nullptr) line[0] = '\0';
      std::fclose(file);
    }
    // The name in parentheses may itself hold spaces or ')', so the state is looked up after the
    // last one: "1234 (sleep) S" yields 'S'.
    const char* name_end = std::strrchr(line, ')');
    if (name_end != nullptr && name_end[1] == ' ' && name_end[2] == 'S') return true;
    usleep(5 * 1000);
  }
  return false;
}

void kill_and_reap_process(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

bool reaped_or_ended_now(pid_t pid) {
  if (pid <= 0) return false;  // no process; waitpid would take it as a process group
  int status = 0;
  pid_t r = waitpid(pid, &status, WNOHANG);
  if (r < 0 && errno == ECHILD) return true;
  // 0 means the child still runs. A positive r means it had ended and this call reaped it, which
  // also returns false: nobody had reaped it before.
  if (r == 0) kill_and_reap_process(pid);
  return false;
}

int report_pid(const std::string& text) {
  size_t at = text.find("\nprocess ");
  if (at == std::string::npos) return 0;
  // 9 is the length of the searched text with its LF, and atoi stops at the comma: "process 42,
  // ..." gives 42.
  return std::atoi(text.c_str() + at + 9);
}

long status_rss_kb(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  FILE* file = std::fopen(path, "re");
  if (file == nullptr) return -1;
  // Stays -1 when the file has no VmRSS line, as for a zombie.
  long rss_kb = -1;
  char line[512];
  while (std::fgets(line, sizeof line, file) != nullptr)
    if (std::strncmp(line, "VmRSS:", 6) == 0) rss_kb = std::atol(line + 6);
  std::fclose(file);
  return rss_kb;
}

double reaped_children_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
