#include "tests/support/read_process_sample.h"

#include <cstdio>

bool read_process_sample(int pid, ProcessSample& sample) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE* file = std::fopen(path, "re");
  if (file == nullptr) return false;
  // The whole file, not only its first line: a command name may hold a newline, and the fields
  // follow the name's last ')'.
  char text[2048];
  size_t length = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  text[length] = '\0';
  uint64_t utime = 0;
  uint64_t stime = 0;
  if (length == 0 || !parse_stat_line(text, utime, stime)) return false;

  std::snprintf(path, sizeof path, "/proc/%d/status", pid);
  file = std::fopen(path, "re");
  if (file == nullptr) return false;
  long rss_kb = 0;
  char status_line[512];
  while (std::fgets(status_line, sizeof status_line, file) != nullptr)
    parse_status_line(status_line, rss_kb);
  std::fclose(file);

  sample.cpu_ns = ticks_to_ns(utime + stime);
  sample.rss_kb = rss_kb;
  return true;
}
