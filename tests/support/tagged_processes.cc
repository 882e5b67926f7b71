/*
 * Matches processes by walking the numeric directories of /proc and comparing their arguments one
 * at a time. Killing works on the finished list of one such walk, so a process started later is
 * not hit.
 */
#include "tests/support/tagged_processes.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/support/signal_process.h"
#include "tests/support/temp_dir.h"

std::vector<pid_t> processes_with_argument(const std::string& argument) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    // A process that has ended since readdir gives an empty string here, and the loop below does
    // nothing.
    const std::string arguments = read_whole_file("/proc/" + std::to_string(pid) + "/cmdline");
    for (size_t start = 0; start < arguments.size();) {
      size_t end = arguments.find('\0', start);
      if (end == std::string::npos) end = arguments.size();
      if (arguments.compare(start, end - start, argument) == 0) {
        found.push_back(pid);
        break;
      }
      // For "sleep", NUL, "30.5" the first argument ends at 5 and the next starts at 6.
      start = end + 1;
    }
  }
  closedir(proc);
  return found;
}

int kill_processes_with_argument(const std::string& argument) {
  const std::vector<pid_t> found = processes_with_argument(argument);
  for (pid_t pid : found) signal_process(pid, SIGKILL);
  return static_cast<int>(found.size());
}

std::string unique_sleep_argument(int seconds, int index) {
  // 30 seconds, process 1234 and index 1 give "30.123401".
  return std::to_string(seconds) + "." + std::to_string(getpid()) + "0" + std::to_string(index);
}
