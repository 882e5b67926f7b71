/*
 * Takes two figures from procfs, one by listing a directory, the other by testing lines until one
 * matches. The text parser and the file reader share one line test.
 */
#include "frame/process_counts.h"

#include <dirent.h>

#include <cstdio>

unsigned count_numeric_entries(const char* directory) {
  DIR* dir = opendir(directory);
  if (dir == nullptr) return 0;
  unsigned count = 0;
  while (const dirent* entry = readdir(dir))
    if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9') ++count;
  closedir(dir);
  return count;
}

bool parse_procs_running_line(const char* line, long& running) {
  // sscanf gives 1 only when a number follows the literal; otherwise `running` keeps its value.
  return std::sscanf(line, "procs_running %ld", &running) == 1;
}

long parse_procs_running(std::string_view stat_text) {
  std::string line;
  while (!stat_text.empty()) {
    size_t end = stat_text.find('\n');
    // The newline is counted in, so each pass removes at least one character, even for an empty
    // line.
    size_t length = end == std::string_view::npos ? stat_text.size() : end + 1;
    line.assign(stat_text.substr(0, length));
    long running = 0;
    if (parse_procs_running_line(line.c_str(), running)) return running;
    stat_text.remove_prefix(length);
  }
  return 0;
}

std::vector<std::string> sample_process_counts() {
  unsigned processes = count_numeric_entries("/proc");
  long running = 0;
  if (FILE* file = std::fopen("/proc/stat", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, file) != nullptr)
      if (parse_procs_running_line(line, running)) break;
    std::fclose(file);
  }
  return {std::to_string(processes), std::to_string(running)};
}
