#include "recorder/process_sample.h"

#include <cstdio>
#include <cstring>
#include <string>

bool parse_stat_line(const char* line, uint64_t& utime, uint64_t& stime) {
  const char* name_end = std::strrchr(line, ')');
  // The fields start two characters after ')': never step past the end of a cut-off line.
  if (name_end == nullptr || name_end[1] == '\0') return false;
  unsigned long long user = 0;
  unsigned long long system = 0;
  int converted = std::sscanf(name_end + 2,
                              " %*c"                 /* (3) state */
                              " %*d %*d %*d %*d %*d" /* (4) ppid .. (8) tpgid */
                              " %*u %*u %*u %*u %*u" /* (9) flags .. (13) cmajflt */
                              " %llu %llu",          /* (14) utime, (15) stime */
                              &user, &system);
  if (converted < 2) return false;
  utime = user;
  stime = system;
  return true;
}

bool parse_status_line(const char* line, long& rss_kb) {
  if (std::strncmp(line, "VmRSS:", 6) != 0) return false;
  long value = 0;
  if (std::sscanf(line, "VmRSS: %ld", &value) == 1) rss_kb = value;
  return true;
}

long parse_status_rss_kb(std::string_view status_text) {
  long rss_kb = 0;
  std::string line;
  while (!status_text.empty()) {
    size_t end = status_text.find('\n');
    size_t length = end == std::string_view::npos ? status_text.size() : end + 1;
    line.assign(status_text.substr(0, length));
    parse_status_line(line.c_str(), rss_kb);
    status_text.remove_prefix(length);
  }
  return rss_kb;
}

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

  sample.cpu_ticks = utime + stime;
  sample.rss_kb = rss_kb;
  return true;
}
