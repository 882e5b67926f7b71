// One sample of a started command's whole process tree (command_tree.h): the CPU time its members
// gained since the previous sample, the sum of their resident sets, how many there are, and the
// same per command name (name_usage.h).
//
// A member's own CPU time comes from its CPU clock in nanoseconds; what it reaped of its children
// from stat's cutime and cstime (whole ticks); what this program reaped of the tree from wait4.
// Each member is read through files kept open since it was found: its CPU clock first, then
// statm, which fails once the process is gone, so a pid taken over by another process is never
// counted; then, only when its clock moved since the previous sample, its stat (a member that
// did not run cannot have forked, reaped, exec'd or started threads); then its children file,
// and those of its other threads when it has any and has run.
//
// Time that leaves the tree is counted once (tree_cpu_ledger.h): a child reaped by a member reappears
// in the member's cutime, where the child's last reading is taken off again; a child the kernel
// reaped (its parent ignores SIGCHLD) keeps its last reading; one reaped here adds what wait4
// says beyond that reading. Members are read parents first, so a parent's cutime never holds a
// child that is still read as alive after it.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "recorder/command_tree.h"
#include "recorder/name_usage.h"
#include "recorder/shell_command.h"
#include "recorder/tree_cpu_ledger.h"

struct TreeReading {
  double cpu_ns = 0;  // gained since the previous read (0 for the first)
  double span_s = 0;  // the longest time between one member's two reads that gained it
  long rss_kb = 0;
  int processes = 0;
  long threads = 0;  // of the members read that ran lately (their clocks moved)
  bool shell_ended = false;  // the shell was read as a zombie: the command has ended
};

// The open /proc files of the tree's members, kept from sample to sample.
struct TreeSampleReader {
  // Lists and reads the tree, fills `names` (null: none) with the sample's processes and CPU, and
  // reaps the members that ended as this program's children (except the shell, which the run
  // reaps itself; its wait4 figure comes in `shell`). The caller closes the sample in `names`.
  // False only when the tree has no member at all.
  bool read(const ShellCommand& shell, TreeReading& reading, NameUsageTable* names = nullptr);
  void close();

  // The largest ru_maxrss (kB) of the members this program reaped: their own peaks as the kernel
  // kept them.
  long reaped_largest_rss_kb = 0;

  // false forces the /proc scan instead of the children files.
  bool use_children_files = true;
  // false reads every member's own time from stat, as where the kernel refuses the clock.
  bool use_cpu_clock = true;

  TreeSampleReader() = default;
  ~TreeSampleReader() { close(); }
  TreeSampleReader(const TreeSampleReader&) = delete;
  TreeSampleReader& operator=(const TreeSampleReader&) = delete;

 private:
  struct Member {
    pid_t pid = 0;
    pid_t parent = 0;
    int statm_fd = -1;
    int stat_fd = -1;  // -1 with statm kept: read by path when needed, checked by its start
    int children_fd = -1;
    int thread_statm_fd = -1;  // a live thread's, while the leader is a zombie
    bool by_path = false;  // descriptors ran out: opened anew for each read
    clockid_t clock = 0;
    bool clock_usable = false;
    uint64_t starttime = 0;  // checks a member read by path is still the same process
    uint64_t own_ns = 0;
    uint64_t reaped_ns = 0;
    long threads = 1;
    char state = '?';
    // Its leader has ended (pthread_exit) while other threads run on: it lives, without the
    // leader among the threads that can run.
    bool leader_gone = false;
    int name = -1;
    double read_at = 0;  // monotonic seconds of its last read
    double moved_at = 0;  // monotonic seconds of the last read that found its clock moved
    long rss_kb = 0;
    double span = 0;            // since its read in the previous sample; 0 when fresh
    bool fresh = true;          // not read before this sample
    bool moved = false;         // its clock moved in this sample (or it is fresh)
    bool new_name = false;      // its name is new to it in this sample
    unsigned long tried = 0;    // the sample it was last reached in
    unsigned long read_ok = 0;  // the sample it was last read in
  };
  // One this program reaped, for the next sample's ledger.
  struct Reaped {
    pid_t pid = 0;
    uint64_t ns = 0;
    int name = -1;
  };
  // A member gone in this sample or the one before, whose parent's reaped time can still hold
  // what it used after its last reading: at most its threads over the time since.
  struct GoneMember {
    pid_t pid = 0;
    pid_t parent = 0;
    int name = -1;
    double room_ns = 0;   // 0 for one read as a zombie: that reading was its last word
    bool reaps = false;   // it had children of its own: what it shows late is theirs
  };
  // Reaped time of `parent` that no gone child's reading paid off, in `ns`: to its gone
  // children's names as far as they could have used it, the rest to its unseen children's row.
  void name_reaped_time(pid_t parent, int parent_name, double ns, NameUsageTable& names,
                        int depth = 0);
  std::vector<GoneMember> gone_now;
  std::vector<GoneMember> gone_before;
  std::vector<pid_t> parents;  // of the previous sample's members, sorted
  bool may_keep(int descriptors);
  bool open_member(Member& member);
  bool read_member(Member& member, pid_t self, NameUsageTable* names);
  // The resident set of a member whose leader is a zombie, from one of its threads that has not
  // ended (they share it); false when none has memory any more.
  bool read_live_thread_rss(Member& member, long& rss_kb);
  void reach(pid_t pid, pid_t parent, pid_t self, NameUsageTable* names);
  void free_slot(size_t slot);
  void close_member(Member& member);
  template <typename Each>
  void for_each_child_of(Member& member, Each each);
  void read_self_children(std::vector<pid_t>& children);
  // The steps of read, in its order. Reaches the members of the queue's children, and theirs.
  void drain_queue(pid_t self, NameUsageTable* names);
  // Reaches every member, parents first, into `order`.
  void list_members(pid_t self, NameUsageTable* names);
  // The time the tree gained since the previous sample.
  double advance_ledger(const ShellCommand& shell);
  // The members gone in this sample into gone_now, those of the one before into gone_before.
  void note_gone_members(double now);
  void fill_reading(const ShellCommand& shell, double gained, double now, TreeReading& reading,
                    NameUsageTable* names);
  // What members gained after their last readings, to their names.
  void name_gone_gains(const ShellCommand& shell, NameUsageTable& names);
  // Frees the gone members' slots and reaps this program's ended children.
  void leave_and_reap(const ShellCommand& shell, pid_t self);

  std::vector<Member> slots;  // a member's place stays while it lives
  std::vector<size_t> free_slots;
  std::unordered_map<pid_t, size_t> slot_of;
  std::vector<size_t> order;  // this sample's members, parents first
  std::vector<size_t> queue;
  std::vector<int> self_children_fds;
  std::vector<MemberTimes> times;
  std::vector<std::pair<pid_t, uint64_t>> reaped_here;
  std::vector<Reaped> reaped_since;  // since the previous sample
  std::vector<size_t> previous_order;
  std::vector<double> gains;
  std::vector<GoneGain> gone;
  std::vector<TreeMember> scanned;
  TreeCpuLedger ledger;
  unsigned long sample = 0;
  pid_t self_pid = 0;
  long kept_files = 0;          // descriptors the members hold
  long descriptor_budget = -1;  // how many they may hold; -1: not known yet
  std::string text;
  std::vector<pid_t> children;
};
