/*
 * Each sample reads /proc for the root and, for a tree, its descendants, and books the growth of a
 * process's tick counter as CPU seconds under its command name. The totals, time buckets, bucket
 * width and last counter per pid carry over from call to call, so samples have to arrive in time
 * order. Finishing only reads this state and turns the buckets into percentages.
 */
#include "run/temporary_name_usage.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Reaching this many buckets doubles their width, which bounds the memory per name however long
// the run is.
constexpr size_t most_buckets = 512;

struct ProcEntry {
  pid_t pid = 0;
  pid_t ppid = 0;
  std::string comm;
  unsigned long long ticks = 0;
  long rss_kb = 0;
};

bool read_entry(pid_t pid, ProcEntry& entry) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return false;
  char line[2048];
  const bool got = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  if (!got) return false;
  // The name may itself hold spaces or parentheses, so it runs from the first '(' to the last ')':
  // "7 (a) b) S 1" gives "a) b".
  char* open = std::strchr(line, '(');
  char* close = std::strrchr(line, ')');
  if (open == nullptr || close == nullptr || close < open) return false;
  entry.pid = pid;
  entry.comm.assign(open + 1, close);
  char state = 0;
  int ppid = 0;
  unsigned long long utime = 0;
  unsigned long long stime = 0;
  // Nine fields are skipped between the parent and the two tick counts; skipped fields do not add
  // to the result, so 4 means a full match.
  if (std::sscanf(close + 2, "%c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &state, &ppid,
                  &utime, &stime) != 4)
    return false;
  entry.ppid = ppid;
  entry.ticks = utime + stime;
  std::snprintf(path, sizeof path, "/proc/%d/statm", pid);
  file = std::fopen(path, "r");
  // Stays 0 when statm cannot be read; the entry still counts for its CPU time.
  long pages = 0;
  if (file != nullptr) {
    long size = 0;
    if (std::fscanf(file, "%ld %ld", &size, &pages) != 2) pages = 0;
    std::fclose(file);
  }
  entry.rss_kb = pages * (sysconf(_SC_PAGESIZE) / 1024);
  return true;
}

// The root and its descendants, through each thread's children file.
std::vector<ProcEntry> members_of(pid_t root, bool tree) {
  std::vector<ProcEntry> members;
  std::vector<pid_t> queue = {root};
  // The queue grows while it is walked, hence an index: push_back may invalidate iterators. A
  // process that has ended is skipped.
  for (size_t next = 0; next < queue.size(); ++next) {
    ProcEntry entry;
    if (!read_entry(queue[next], entry)) continue;
    members.push_back(entry);
    if (!tree) break;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task", queue[next]);
    DIR* tasks = opendir(path);
    if (tasks == nullptr) continue;
    while (dirent* task = readdir(tasks)) {
      if (task->d_name[0] == '.') continue;
      const std::string children = std::string(path) + "/" + task->d_name + "/children";
      FILE* file = std::fopen(children.c_str(), "r");
      if (file == nullptr) continue;
      int child = 0;
      while (std::fscanf(file, "%d", &child) == 1)
        if (std::find(queue.begin(), queue.end(), child) == queue.end()) queue.push_back(child);
      std::fclose(file);
    }
    closedir(tasks);
  }
  return members;
}

}  // namespace

// The reference holds only until another name is added, since growing the vector may move its
// elements.
TemporaryNameTally::Name& TemporaryNameTally::named(const std::string& name, double elapsed_s) {
  for (Name& n : names)
    if (n.usage.name == name) return n;
  names.emplace_back();
  names.back().usage.name = name;
  names.back().usage.first_seen_s = elapsed_s;
  return names.back();
}

void TemporaryNameTally::sample(pid_t root, bool tree, double elapsed_s, double interval) {
  if (width == 0) width = interval > 0 ? interval : 0.5;
  long ticks_per_second = sysconf(_SC_CLK_TCK);
  if (ticks_per_second <= 0) ticks_per_second = 100;
  // The ticks were spent between two samples, so they are booked at the midpoint: samples at 1.0
  // and 1.5 s with width 0.5 give 1.25, bucket 2.
  const double middle = started ? (previous_s + elapsed_s) / 2 : elapsed_s;
  size_t bucket = static_cast<size_t>(std::max(0.0, middle) / width);
  // Neighbouring buckets are added in pairs for every name, so no seconds are lost: at width 0.5,
  // a midpoint of 256 s is bucket 512, which becomes 256 at width 1.
  while (bucket >= most_buckets) {
    for (Name& n : names) {
      std::vector<double> merged((n.bucket_seconds.size() + 1) / 2, 0.0);
      for (size_t k = 0; k < n.bucket_seconds.size(); ++k) merged[k / 2] += n.bucket_seconds[k];
      n.bucket_seconds = merged;
    }
    width *= 2;
    bucket = static_cast<size_t>(std::max(0.0, middle) / width);
  }
  std::vector<std::pair<std::string, long>> sums;
  for (const ProcEntry& entry : members_of(root, tree)) {
    Name& n = named(entry.comm, elapsed_s);
    n.usage.last_seen_s = elapsed_s;
    n.usage.largest_rss_kb = std::max(n.usage.largest_rss_kb, entry.rss_kb);
    if (std::find(n.pids.begin(), n.pids.end(), entry.pid) == n.pids.end()) {
      n.pids.push_back(entry.pid);
      ++n.usage.processes;
    }
    // Keyed by pid, not name: a process that changes its name keeps its counter, and only its new
    // ticks go to the new name.
    const auto last = last_ticks.find(entry.pid);
    // Members there at the first sample count from it; later ones from their start.
    const unsigned long long before = last != last_ticks.end() ? last->second
                                      : started                ? 0
                                                               : entry.ticks;
    last_ticks[entry.pid] = entry.ticks;
    const double seconds =
        entry.ticks > before ? static_cast<double>(entry.ticks - before) / ticks_per_second : 0;
    n.usage.cpu_seconds += seconds;
    if (n.bucket_seconds.size() <= bucket) n.bucket_seconds.resize(bucket + 1, 0.0);
    n.bucket_seconds[bucket] += seconds;
    auto sum = std::find_if(sums.begin(), sums.end(),
                            [&](const auto& s) { return s.first == entry.comm; });
    if (sum == sums.end())
      sums.push_back({entry.comm, entry.rss_kb});
    else
      sum->second += entry.rss_kb;
  }
  // Processes of 300 and 200 kB under one name give a peak of 500 here, while the largest single
  // one stays 300.
  for (const auto& [name, kb] : sums) {
    Name& n = named(name, elapsed_s);
    n.usage.peak_rss_kb = std::max(n.usage.peak_rss_kb, kb);
  }
  started = true;
  previous_s = elapsed_s;
  last_s = elapsed_s;
}

// Half a bucket's width in CPU seconds gives 50 percent; several busy processes can exceed 100.
void TemporaryNameTally::finish(Recording& recording) const {
  recording.names.clear();
  recording.name_bucket_seconds = width;
  for (const Name& n : names) {
    NameUsage usage = n.usage;
    usage.cpu_percent_by_bucket.clear();
    for (size_t k = 0; k < n.bucket_seconds.size(); ++k)
      usage.cpu_percent_by_bucket.push_back(static_cast<float>(n.bucket_seconds[k] * 100 / width));
    recording.names.push_back(usage);
  }
}
