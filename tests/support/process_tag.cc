/*
 * Finds processes by scanning the command lines in /proc for a path, then reports or kills the
 * matches. Nothing is remembered between calls: each one scans afresh, so processes started
 * elsewhere are found too. The results are a snapshot, and a pid in it may have ended by the time
 * it is used.
 */
#include "tests/support/process_tag.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

ProcessTag::ProcessTag(const TempDir& dir)
    : text(dir.file("tagged")), sleep(dir.file("tagged-sleep")) {
  // The link's path begins with the tag text, so a sleeper started through it matches without
  // further arguments.
  symlink("/bin/sleep", sleep.c_str());
}

std::vector<pid_t> ProcessTag::pids() const {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0 || pid == getpid()) continue;
    // The arguments, NUL-separated: the tag may sit in any of them.
    std::string arguments = read_whole_file("/proc/" + std::to_string(pid) + "/cmdline");
    for (char& c : arguments)
      if (c == '\0') c = ' ';
    if (arguments.find(text) != std::string::npos) found.push_back(pid);
  }
  closedir(proc);
  return found;
}

std::string ProcessTag::running() const {
  std::string words;
  for (pid_t pid : pids()) {
    std::string name = read_whole_file("/proc/" + std::to_string(pid) + "/comm");
    // The kernel ends comm with a newline, which would split the message.
    if (!name.empty() && name.back() == '\n') name.pop_back();
    words += (words.empty() ? "" : " ") + name + "(" + std::to_string(pid) + ")";
  }
  return words;
}

void ProcessTag::end_all() const {
  for (pid_t pid : pids()) {
    kill(pid, SIGKILL);
    // Not a child of the test: ECHILD at once, and whoever is its parent reaps it.
    int status = 0;
    // Only an interrupted wait is repeated; ECHILD ends the loop.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}
