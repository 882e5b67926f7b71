#include "tests/support/process_flood.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

ProcessFlood::ProcessFlood() {
  // The directory is the tag's home; readable by all, for a program run as another user.
  chmod(dir.path.c_str(), 0755);
  tag = "flood" + std::to_string(getpid()) + "x" + std::to_string(std::random_device{}() % 100000);
}

ProcessFlood::~ProcessFlood() { kill_tagged(); }

std::string ProcessFlood::tagged(const std::string& program, const std::string& name) const {
  const std::string link = dir.file(name + "-" + tag);
  if (symlink(program.c_str(), link.c_str()) != 0 && errno != EEXIST)
    std::perror(("cannot tag " + program + " as " + link).c_str());
  return link;
}

std::string ProcessFlood::limit(int more) const {
  int mine = 0;
  const uid_t uid = getuid();
  if (DIR* proc = opendir("/proc")) {
    while (const dirent* entry = readdir(proc)) {
      struct stat info {};
      const std::string path = std::string("/proc/") + entry->d_name;
      if (std::atoi(entry->d_name) > 0 && stat(path.c_str(), &info) == 0 && info.st_uid == uid)
        ++mine;
    }
    closedir(proc);
  }
  return "ulimit -u " + std::to_string(mine + more + 200);
}

std::vector<pid_t> ProcessFlood::tagged_processes() const {
  std::vector<pid_t> found;
  if (DIR* proc = opendir("/proc")) {
    while (const dirent* entry = readdir(proc)) {
      const pid_t pid = std::atoi(entry->d_name);
      if (pid <= 0) continue;
      // The program's name only (a command line that merely mentions the tag, a shell's or the
      // recorder's, is not one of them); a zombie's is empty: only the living count.
      const std::string cmdline = read_whole_file("/proc/" + std::to_string(pid) + "/cmdline");
      if (std::string(cmdline.c_str()).find(tag) != std::string::npos) found.push_back(pid);
    }
    closedir(proc);
  }
  return found;
}

void ProcessFlood::kill_tagged() const {
  for (int round = 0; round < 10; ++round) {
    const std::vector<pid_t> left = tagged_processes();
    if (left.empty()) return;
    for (pid_t pid : left) kill(pid, SIGKILL);
    usleep(20000);
  }
}
