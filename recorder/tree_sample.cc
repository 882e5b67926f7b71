#include "recorder/tree_sample.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "recorder/command_tree.h"

double tree_cpu_ticks(const std::vector<StatFields>& members, double reaped_ticks) {
  double total = reaped_ticks;
  for (const StatFields& m : members)
    total += static_cast<double>(m.utime + m.stime + m.cutime + m.cstime);
  return total;
}

double TreeCpuCounter::advance(double total) {
  if (!started) {
    started = true;
    high = total;
    return 0;
  }
  if (total <= high) return 0;
  double gained = total - high;
  high = total;
  return gained;
}

static int open_proc_file(pid_t pid, const char* name) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/%s", static_cast<int>(pid), name);
  return ::open(path, O_RDONLY | O_CLOEXEC);
}

bool TreeSampleReader::open_member(Member& member) {
  member.stat_fd = open_proc_file(member.pid, "stat");
  if (member.stat_fd >= 0) member.statm_fd = open_proc_file(member.pid, "statm");
  if (member.stat_fd >= 0 && member.statm_fd >= 0) return true;
  const bool out_of_descriptors = errno == EMFILE || errno == ENFILE;
  close_member(member);
  member.by_path = out_of_descriptors;
  return out_of_descriptors;
}

void TreeSampleReader::close_member(Member& member) {
  if (member.stat_fd >= 0) ::close(member.stat_fd);
  if (member.statm_fd >= 0) ::close(member.statm_fd);
  member.stat_fd = -1;
  member.statm_fd = -1;
}

bool TreeSampleReader::read_member(Member& member, long& rss_kb) {
  int stat_fd = member.stat_fd;
  int statm_fd = member.statm_fd;
  if (member.by_path) {
    stat_fd = open_proc_file(member.pid, "stat");
    statm_fd = open_proc_file(member.pid, "statm");
  }
  size_t length = 0;
  bool ok = stat_fd >= 0 && statm_fd >= 0 && read_text_from_start(stat_fd, text, length) &&
            parse_stat_fields(text.c_str(), member.last) &&
            read_text_from_start(statm_fd, text, length) &&
            parse_statm_rss_kb(text.c_str(), page_size_kb(), rss_kb);
  if (member.by_path) {
    if (stat_fd >= 0) ::close(stat_fd);
    if (statm_fd >= 0) ::close(statm_fd);
  }
  return ok;
}

bool TreeSampleReader::read(pid_t shell, long ticks_per_second, TreeReading& reading) {
  // Members that ended as our children (orphans of the tree) since the last sample: their time
  // moves from their stat files into reaped_ticks, as a parent's cutime takes a child's.
  const pid_t self = getpid();
  for (Member& member : members) {
    if (member.last.state != 'Z' || member.last.ppid != self || member.pid == shell) continue;
    int status = 0;
    rusage usage{};
    if (wait4(member.pid, &status, WNOHANG, &usage) == member.pid) {
      double micros = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
      reaped_ticks += micros * static_cast<double>(ticks_per_second) / 1e6;
    }
  }

  if (listing.size() < static_cast<size_t>(command_tree_capacity))
    listing.resize(command_tree_capacity);
  if (text.size() < 2048) text.resize(2048);
  const int count = list_command_tree(listing.data(), command_tree_capacity, use_children_files);
  std::sort(listing.begin(), listing.begin() + count);

  // Keep the members still listed, open the new ones; both lists are sorted by pid.
  std::vector<Member> kept;
  kept.reserve(static_cast<size_t>(count));
  size_t old = 0;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = listing[static_cast<size_t>(i)];
    while (old < members.size() && members[old].pid < pid) close_member(members[old++]);
    if (old < members.size() && members[old].pid == pid) {
      kept.push_back(members[old++]);
      continue;
    }
    Member member;
    member.pid = pid;
    if (open_member(member)) kept.push_back(member);
  }
  while (old < members.size()) close_member(members[old++]);
  members.swap(kept);

  fields.clear();
  reading = TreeReading{};
  for (size_t i = 0; i < members.size();) {
    long rss_kb = 0;
    if (!read_member(members[i], rss_kb)) {
      close_member(members[i]);  // gone between the listing and the read
      members.erase(members.begin() + static_cast<long>(i));
      continue;
    }
    fields.push_back(members[i].last);
    reading.rss_kb += rss_kb;
    ++i;
  }
  reading.processes = static_cast<int>(members.size());
  reading.cpu_ticks = tree_cpu_ticks(fields, reaped_ticks);
  return reading.processes > 0;
}

void TreeSampleReader::close() {
  for (Member& member : members) close_member(member);
  members.clear();
  reaped_ticks = 0;
}
