#include "recorder/tree_sample.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "recorder/descriptor_limit.h"
#include "recorder/monotonic_seconds.h"
#include "recorder/open_proc_file.h"
#include "recorder/other_threads.h"
#include "recorder/process_sample.h"

namespace {

int open_children_file(pid_t pid, pid_t tid) {
  char path[96];
  std::snprintf(path, sizeof path, "/proc/%d/task/%d/children", static_cast<int>(pid),
                static_cast<int>(tid));
  return ::open(path, O_RDONLY | O_CLOEXEC);
}

bool out_of_descriptors() { return errno == EMFILE || errno == ENFILE; }

// Opens with one retry after raising the descriptor limit; -2 when descriptors ran out.
template <typename Open>
int open_or_note(Open open) {
  int fd = open();
  if (fd < 0 && out_of_descriptors() && raise_descriptor_limit()) fd = open();
  if (fd < 0 && out_of_descriptors()) return -2;
  return fd;
}

bool read_whole(int fd, std::string& text) {
  size_t length = 0;
  return read_text_from_start(fd, text, length);
}

// A children file, which may be empty and hands out at most a page per read: read on from where
// the last read ended until a read leaves the kernel's page short of full (or gives nothing).
bool read_children_text(int fd, std::string& text) {
  static const size_t page = [] {
    const long size = sysconf(_SC_PAGESIZE);
    return static_cast<size_t>(size > 0 ? size : 4096);
  }();
  // A pid and its blank: what may be left unused at the end of a full page.
  constexpr size_t longest_entry = 24;
  size_t length = 0;
  for (;;) {
    if (text.size() < length + page + 1) text.resize(length + page + 1);
    const size_t wanted = text.size() - 1 - length;
    const ssize_t n = pread(fd, text.data() + length, wanted, static_cast<off_t>(length));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    length += static_cast<size_t>(n);
    if (n == 0 ||
        (static_cast<size_t>(n) < wanted && static_cast<size_t>(n) + longest_entry < page))
      break;
  }
  text[length] = '\0';
  return true;
}

// The text of a file read by path; false when it cannot be opened or read.
bool read_by_path(int fd_or_negative, pid_t pid, const char* name, std::string& text) {
  if (fd_or_negative >= 0) return read_whole(fd_or_negative, text);
  const int fd = open_proc_file(pid, name);
  if (fd < 0) return false;
  const bool ok = read_whole(fd, text);
  ::close(fd);
  return ok;
}

template <typename Each>
void for_each_number(const char* text, Each each) {
  long number = -1;
  for (const char* at = text;; ++at) {
    const char c = *at;
    if (c >= '0' && c <= '9') {
      number = (number < 0 ? 0 : number * 10) + (c - '0');
    } else {
      if (number > 0) each(static_cast<pid_t>(number));
      number = -1;
      if (c == '\0') break;
    }
  }
}

// The threads of a member that can use a processor: stat's count still holds a leader that ended.
long runnable_threads(long threads, bool leader_gone) {
  return std::max(1L, leader_gone ? threads - 1 : threads);
}

bool children_files_exist() {
  static const bool exist = [] {
    char path[96];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/children", static_cast<int>(getpid()));
    return access(path, R_OK) == 0;
  }();
  return exist;
}

}  // namespace

bool TreeSampleReader::may_keep(int descriptors) {
  if (descriptor_budget < 0 || kept_files + descriptors > descriptor_budget) {
    // Room for what else the program opens, and for the members read by path.
    constexpr long reserve = 64;
    rlimit limit{};
    if (kept_files + descriptors > descriptor_budget && descriptor_budget >= 0)
      raise_descriptor_limit();
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      descriptor_budget = std::max(0L, static_cast<long>(limit.rlim_cur) - reserve);
    else
      descriptor_budget = 1L << 20;
  }
  return kept_files + descriptors <= descriptor_budget;
}

bool TreeSampleReader::open_member(Member& member) {
  const pid_t pid = member.pid;
  const bool children = use_children_files && children_files_exist();
  const int needed = children ? 2 : 1;
  // stat's descriptor only while there is plenty of room: it is read only for members that ran.
  const bool keep_stat = may_keep(needed + 1) && kept_files < descriptor_budget / 2;
  if (keep_stat || may_keep(needed)) {
    member.statm_fd = open_or_note([&] { return open_proc_file(pid, "statm"); });
    if (member.statm_fd >= 0 && children)
      member.children_fd = open_or_note([&] { return open_children_file(pid, pid); });
    if (member.statm_fd >= 0 && keep_stat && member.children_fd != -2)
      member.stat_fd = open_or_note([&] { return open_proc_file(pid, "stat"); });
    if (member.statm_fd == -2 || member.children_fd == -2 || member.stat_fd == -2) {
      // Fewer descriptors than the limit said: keep no more from now on.
      close_member(member);
      descriptor_budget = kept_files;
      member.by_path = true;
    } else if (member.statm_fd < 0 || (children && member.children_fd < 0)) {
      close_member(member);
      return false;  // gone already
    }
  } else {
    member.by_path = true;
  }
  for (int fd : {member.statm_fd, member.stat_fd, member.children_fd}) kept_files += fd >= 0;
  member.clock_usable = use_cpu_clock && clock_getcpuclockid(pid, &member.clock) == 0;
  return true;
}

void TreeSampleReader::close_member(Member& member) {
  for (int* fd : {&member.statm_fd, &member.stat_fd, &member.children_fd,
                  &member.thread_statm_fd}) {
    if (*fd >= 0) {
      ::close(*fd);
      --kept_files;
    }
    *fd = -1;
  }
}

bool TreeSampleReader::read_member(Member& member, pid_t self, NameUsageTable* names) {
  const double now = monotonic_seconds();
  uint64_t own = 0;
  const bool clock_read = member.clock_usable && read_cpu_clock_ns(member.clock, own);
  // After the clock: fails if the process it was opened for is gone, whoever has the pid now.
  if (!read_by_path(member.statm_fd, member.pid, "statm", text)) return false;
  long rss_kb = 0;
  if (!parse_statm_rss_kb(text.c_str(), page_size_kb(), rss_kb)) return false;
  const bool leader_without_memory = statm_without_memory(text.c_str());
  if (member.clock_usable && !clock_read) member.clock_usable = false;  // refused: stat from now
  member.moved = member.fresh || !member.clock_usable || own != member.own_ns;
  member.new_name = false;
  // A member read by path must show its start time each time: nothing else proves it is the same
  // process.
  if (member.moved || member.by_path) {
    StatFields fields;
    if (!read_by_path(member.stat_fd, member.pid, "stat", text) ||
        !parse_stat_fields(text.c_str(), fields))
      return false;
    if (member.fresh) {
      // Still the process that was listed: its parent is the one that listed it, or this
      // program once orphaned.
      if (fields.ppid != member.parent && fields.ppid != self) return false;
      member.starttime = fields.starttime;
    } else if (member.stat_fd < 0 && fields.starttime != member.starttime) {
      return false;  // another process under the pid
    }
    member.state = fields.state;
    member.threads = fields.num_threads;
    member.reaped_ns = ticks_to_ns(fields.cutime + fields.cstime);
    if (!member.clock_usable) own = ticks_to_ns(fields.utime + fields.stime);
    if (names != nullptr && member.moved) {
      const int name = names->name_index(parse_stat_comm(text.c_str()));
      member.new_name = name != member.name;
      member.name = name;
    }
  }
  // A zombie leader whose process runs on in other threads: their memory is the process's. Only
  // a stat that showed more threads than the leader makes one worth looking for.
  const bool leader_gone = member.state == 'Z' && leader_without_memory && member.threads > 1 &&
                           read_live_thread_rss(member, rss_kb);
  if (!leader_gone && member.thread_statm_fd >= 0) {
    ::close(member.thread_statm_fd);
    member.thread_statm_fd = -1;
    --kept_files;
  }
  member.leader_gone = leader_gone;
  member.own_ns = own;
  member.rss_kb = rss_kb;
  member.span = member.fresh ? 0 : now - member.read_at;
  member.read_at = now;
  if (member.moved) member.moved_at = now;
  return true;
}

bool TreeSampleReader::read_live_thread_rss(Member& member, long& rss_kb) {
  int& kept = member.thread_statm_fd;
  if (kept >= 0) {
    if (read_whole(kept, text) && !statm_without_memory(text.c_str()))
      return parse_statm_rss_kb(text.c_str(), page_size_kb(), rss_kb);
    ::close(kept);  // that thread has ended: another may live on
    kept = -1;
    --kept_files;
  }
  int found = -1;
  take_other_thread_file(member.pid, "statm", [&](int fd) {
    if (!read_whole(fd, text) || statm_without_memory(text.c_str())) return false;
    found = fd;
    return true;
  });
  if (found < 0) return false;
  long thread_rss_kb = 0;
  const bool parsed = parse_statm_rss_kb(text.c_str(), page_size_kb(), thread_rss_kb);
  // The leader's statm, read after, fails once the process is reaped: a thread found under a
  // pid taken anew is never counted.
  if (!parsed || !read_by_path(member.statm_fd, member.pid, "statm", text)) {
    ::close(found);
    return false;
  }
  if (member.by_path || !may_keep(1)) {
    ::close(found);
  } else {
    kept = found;
    ++kept_files;
  }
  rss_kb = thread_rss_kb;
  return true;
}

template <typename Each>
void TreeSampleReader::for_each_child_of(Member& member, Each each) {
  const bool kept = member.children_fd >= 0;
  bool ok = false;
  if (kept) {
    ok = read_children_text(member.children_fd, text);
  } else {
    const int fd = open_children_file(member.pid, member.pid);
    if (fd >= 0) {
      ok = read_children_text(fd, text);
      ::close(fd);
    }
  }
  children.clear();
  if (ok) for_each_number(text.c_str(), [&](pid_t child) { children.push_back(child); });
  // Another thread's children: only one that ran since the last sample can have new ones.
  if (member.threads > 1 && member.moved) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task", static_cast<int>(member.pid));
    if (DIR* tasks = opendir(path)) {
      while (const dirent* entry = readdir(tasks)) {
        const pid_t tid = static_cast<pid_t>(std::atol(entry->d_name));
        if (tid <= 0 || tid == member.pid) continue;
        const int fd = open_children_file(member.pid, tid);
        if (fd < 0) continue;
        if (read_children_text(fd, text))
          for_each_number(text.c_str(), [&](pid_t child) { children.push_back(child); });
        ::close(fd);
      }
      closedir(tasks);
    }
  }
  for (pid_t child : children) each(child);
}

void TreeSampleReader::read_self_children(std::vector<pid_t>& found) {
  found.clear();
  pid_t threads[2];
  const int count = command_tree_parent_threads(threads);
  if (self_children_fds.empty())
    for (int i = 0; i < count; ++i)
      self_children_fds.push_back(open_children_file(getpid(), threads[i]));
  for (int i = 0; i < count && i < static_cast<int>(self_children_fds.size()); ++i) {
    int fd = self_children_fds[static_cast<size_t>(i)];
    bool ok = false;
    if (fd >= 0) {
      ok = read_children_text(fd, text);
    } else if ((fd = open_children_file(getpid(), threads[i])) >= 0) {
      ok = read_children_text(fd, text);
      ::close(fd);
    }
    if (ok)
      for_each_number(text.c_str(), [&](pid_t child) {
        if (is_command_tree_child(child)) found.push_back(child);
      });
  }
}

void TreeSampleReader::free_slot(size_t slot) {
  Member& member = slots[slot];
  close_member(member);
  slot_of.erase(member.pid);
  member = Member{};
  free_slots.push_back(slot);
}

void TreeSampleReader::reach(pid_t pid, pid_t parent, pid_t self, NameUsageTable* names) {
  if (pid <= 0) return;
  size_t slot = 0;
  if (auto known = slot_of.find(pid); known != slot_of.end()) {
    slot = known->second;
    if (slots[slot].tried == sample) return;
    slots[slot].parent = parent;
  } else {
    Member member;
    member.pid = pid;
    member.parent = parent;
    if (!open_member(member)) return;
    if (!free_slots.empty()) {
      slot = free_slots.back();
      free_slots.pop_back();
      slots[slot] = member;
    } else {
      slot = slots.size();
      slots.push_back(member);
    }
    slot_of[pid] = slot;
  }
  Member& member = slots[slot];
  member.tried = sample;
  if (!read_member(member, self, names)) {
    if (member.fresh) free_slot(slot);  // never counted: as if never listed
    return;
  }
  member.read_ok = sample;
  order.push_back(slot);
  queue.push_back(slot);
}

bool TreeSampleReader::read(const ShellCommand& shell, TreeReading& reading,
                            NameUsageTable* names) {
  ++sample;
  // getpid() is a system call: once a reader.
  if (self_pid == 0) self_pid = getpid();
  const pid_t self = self_pid;
  if (text.size() < 2048) text.resize(2048);
  previous_order.swap(order);
  order.clear();
  queue.clear();
  list_members(self, names);
  const double gained = advance_ledger(shell);
  const double now = monotonic_seconds();
  note_gone_members(now);
  fill_reading(shell, gained, now, reading, names);
  if (names != nullptr && !gone.empty()) name_gone_gains(shell, *names);
  reaped_since.clear();
  leave_and_reap(shell, self);
  return reading.processes > 0;
}

void TreeSampleReader::drain_queue(pid_t self, NameUsageTable* names) {
  for (size_t next = 0; next < queue.size(); ++next) {
    const size_t slot = queue[next];
    const pid_t parent = slots[slot].pid;
    for_each_child_of(slots[slot], [&](pid_t child) { reach(child, parent, self, names); });
  }
  queue.clear();
}

void TreeSampleReader::list_members(pid_t self, NameUsageTable* names) {
  const bool scan = !use_children_files || !children_files_exist();
  if (scan) {
    list_command_tree(scanned, false);
    for (const TreeMember& m : scanned) reach(m.pid, m.parent, self, names);
  } else {
    // The roots known already, each with its descendants; then this program's children file,
    // for new roots and orphans. Those can have come only from a member that ran or ended since
    // the last sample: a tree that stood still costs no read of it.
    for (size_t slot : previous_order)
      if (slots[slot].parent == self && slots[slot].pid != 0)
        reach(slots[slot].pid, self, self, names);
    drain_queue(self, names);
    bool stirred = sample == 1;
    for (size_t slot : previous_order)
      stirred = stirred || (slots[slot].pid != 0 && slots[slot].read_ok != sample);
    for (size_t slot : order) stirred = stirred || slots[slot].moved;
    if (stirred) {
      read_self_children(children);
      const std::vector<pid_t> roots = children;
      for (pid_t root : roots) reach(root, self, self, names);
      drain_queue(self, names);
    }
  }
  // Members the listing missed (a reparenting in the middle of it) are still the tree's while
  // they live.
  for (size_t slot : previous_order) {
    if (slots[slot].pid == 0 || slots[slot].tried == sample) continue;
    reach(slots[slot].pid, slots[slot].parent, self, names);
    if (!scan) drain_queue(self, names);
  }
  queue.clear();
}

double TreeSampleReader::advance_ledger(const ShellCommand& shell) {
  // The ledger, with what this program reaped since the previous sample.
  times.clear();
  for (size_t slot : order) {
    const Member& m = slots[slot];
    times.push_back({m.pid, m.parent, m.own_ns, m.reaped_ns});
  }
  reaped_here.clear();
  for (const Reaped& r : reaped_since) reaped_here.emplace_back(r.pid, r.ns);
  if (shell.reaped && shell.reaped_cpu_ns >= 0) {
    if (auto known = slot_of.find(shell.pid);
        known != slot_of.end() && slots[known->second].read_ok != sample) {
      reaped_here.emplace_back(shell.pid, static_cast<uint64_t>(shell.reaped_cpu_ns));
      reaped_since.push_back({shell.pid, 0, slots[known->second].name});
    }
  }
  return ledger.advance(times, reaped_here, gains, gone);
}

void TreeSampleReader::note_gone_members(double now) {
  // The members gone in this sample, beside those gone in the one before.
  gone_before.swap(gone_now);
  gone_now.clear();
  parents.clear();
  for (size_t slot : previous_order) {
    const Member& m = slots[slot];
    if (m.pid == 0 || m.read_ok == sample) continue;
    if (parents.empty()) {
      for (size_t other : previous_order) parents.push_back(slots[other].parent);
      std::sort(parents.begin(), parents.end());
    }
    const double room =
        m.state == 'Z' && !m.leader_gone
            ? 0.0
            : std::max(0.0, now - m.read_at) * 1e9 *
                  static_cast<double>(runnable_threads(m.threads, m.leader_gone));
    const bool reaps =
        m.reaped_ns > 0 || std::binary_search(parents.begin(), parents.end(), m.pid);
    gone_now.push_back({m.pid, m.parent, m.name, room, reaps});
  }
}

void TreeSampleReader::fill_reading(const ShellCommand& shell, double gained, double now,
                                    TreeReading& reading, NameUsageTable* names) {
  reading = TreeReading{};
  reading.cpu_ns = gained;
  for (size_t i = 0; i < order.size(); ++i) {
    Member& m = slots[order[i]];
    reading.rss_kb += m.rss_kb;
    // Only a member that ran lately can have used processors in this sample: its clock moved
    // in it, or, since it moves in steps of the kernel's tick, within the last few ticks.
    if (m.moved || now - m.moved_at <= 0.025)
      reading.threads += runnable_threads(m.threads, m.leader_gone);
    if (m.pid == shell.pid && m.state == 'Z') reading.shell_ended = true;
    if (!m.fresh) reading.span_s = std::max(reading.span_s, m.span);
    if (names != nullptr) {
      names->add_process(m.name, m.rss_kb, m.new_name);
      names->add_cpu(m.name, (gains[i] - ledger.reaped_gains[i]) / 1e9);
      name_reaped_time(m.pid, m.name, ledger.reaped_gains[i], *names);
    }
    m.fresh = false;
  }
  reading.processes = static_cast<int>(order.size());
}

void TreeSampleReader::name_gone_gains(const ShellCommand& shell, NameUsageTable& names) {
  // Thousands of orphans may end at once: their names by pid, not by a search each.
  std::unordered_map<pid_t, int> reaped_names;
  for (const Reaped& r : reaped_since) reaped_names[r.pid] = r.name;
  for (const GoneGain& g : gone) {
    int name = -1;
    if (auto reaped = reaped_names.find(g.pid); reaped != reaped_names.end())
      name = reaped->second;
    else if (auto known = slot_of.find(g.pid); known != slot_of.end())
      name = slots[known->second].name;
    double own_ns = g.ns;
    // The shell's own time at its end was read from its zombie: what it gained beyond that
    // since its last reading is what it reaped of its children.
    if (g.pid == shell.pid && shell.ended_own_ns >= 0) {
      if (auto known = slot_of.find(g.pid); known != slot_of.end()) {
        const double since = static_cast<double>(shell.ended_own_ns) -
                             static_cast<double>(slots[known->second].own_ns);
        own_ns = std::clamp(since, 0.0, g.ns);
      }
    }
    names.add_cpu(name, own_ns / 1e9);
    if (g.ns > own_ns) name_reaped_time(g.pid, name, g.ns - own_ns, names);
  }
}

void TreeSampleReader::leave_and_reap(const ShellCommand& shell, pid_t self) {
  // Those gone since the last sample leave; this program's own children that have ended are
  // reaped now, with what wait4 says they used, for the next sample's ledger.
  for (size_t slot : previous_order)
    if (slots[slot].pid != 0 && slots[slot].read_ok != sample) free_slot(slot);
  for (size_t slot : order) {
    Member& m = slots[slot];
    if (m.parent != self || m.pid == shell.pid || m.state != 'Z' || m.leader_gone) continue;
    int status = 0;
    rusage usage{};
    if (wait4(m.pid, &status, WNOHANG, &usage) != m.pid) continue;
    reaped_largest_rss_kb = std::max(reaped_largest_rss_kb, usage.ru_maxrss);
    const uint64_t micros =
        static_cast<uint64_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000ull +
        static_cast<uint64_t>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    reaped_since.push_back({m.pid, micros * 1000ull, m.name});
  }
}

// The row of what the children of a name used that no sample saw.
static int unseen_children_name(int parent_name, NameUsageTable& names) {
  const std::string parent_text =
      parent_name >= 0 && static_cast<size_t>(parent_name) < names.names.size()
          ? names.names[static_cast<size_t>(parent_name)].name
          : std::string("?");
  return names.name_index("(unseen children of " + parent_text + ")");
}

void TreeSampleReader::name_reaped_time(pid_t parent, int parent_name, double ns,
                                        NameUsageTable& names, int depth) {
  if (ns <= 0) return;
  for (std::vector<GoneMember>* list : {&gone_before, &gone_now}) {
    for (GoneMember& child : *list) {
      if (child.parent != parent || child.room_ns <= 0 || child.name < 0) continue;
      const double put = std::min(ns, child.room_ns);
      child.room_ns -= put;
      ns -= put;
      // A gone child that had children of its own passes it on to those gone with it.
      if (child.reaps && depth < 64)
        name_reaped_time(child.pid, child.name, put, names, depth + 1);
      else
        names.add_cpu(child.reaps ? unseen_children_name(child.name, names) : child.name,
                      put / 1e9);
      if (ns <= 0) return;
    }
  }
  names.add_cpu(unseen_children_name(parent_name, names), ns / 1e9);
}

void TreeSampleReader::close() {
  for (Member& member : slots) close_member(member);
  slots.clear();
  free_slots.clear();
  slot_of.clear();
  order.clear();
  previous_order.clear();
  for (int fd : self_children_fds)
    if (fd >= 0) ::close(fd);
  self_children_fds.clear();
  reaped_since.clear();
  reaped_largest_rss_kb = 0;
  gone_now.clear();
  gone_before.clear();
  ledger.clear();
  sample = 0;
  self_pid = 0;
  descriptor_budget = -1;
}
