// One sample of a started command's whole process tree (command_tree.h): the CPU time of its
// members, their own and what they reaped of their children (stat fields 14 to 17), plus what
// this program reaped of the tree itself; the sum of their resident sets; how many there are.
//
// A child that ends and is reaped by its parent moves its time into the parent's reaped time, so
// the sum carries on without a step. The one place where it can step back is a sample that reads
// a parent just before it reaps a child and the child just after: TreeCpuCounter turns the sums
// into a counter that never runs backwards.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "recorder/process_sample.h"

struct TreeReading {
  double cpu_ticks = 0;  // all members' own and reaped time, and what this program reaped
  long rss_kb = 0;
  int processes = 0;
};

// The tree's time in a sample: every member's utime + stime + cutime + cstime, and what this
// program reaped of the tree (in ticks).
double tree_cpu_ticks(const std::vector<StatFields>& members, double reaped_ticks);

// Ticks since the previous sample from the tree's sums: never negative, and a sum that dipped
// below an earlier one counts again only from that earlier high.
struct TreeCpuCounter {
  double high = 0;
  bool started = false;
  double advance(double total);
};

// The open /proc files of the tree's members, kept from sample to sample.
struct TreeSampleReader {
  // Lists the tree, reads every member and reaps the members that ended as this program's
  // children (except the shell, which the run reaps itself). A member that vanishes mid-read is
  // left out. False only when the tree has no member at all.
  bool read(pid_t shell, long ticks_per_second, TreeReading& reading);
  void close();

  // Ticks of a member this program reaped itself (the shell at its end): they count from the
  // next read on as what was reaped of the tree.
  void add_reaped_ticks(double ticks) { reaped_ticks += ticks; }

  // false forces the /proc scan instead of the children files.
  bool use_children_files = true;

  TreeSampleReader() = default;
  ~TreeSampleReader() { close(); }
  TreeSampleReader(const TreeSampleReader&) = delete;
  TreeSampleReader& operator=(const TreeSampleReader&) = delete;

 private:
  struct Member {
    pid_t pid = 0;
    int stat_fd = -1;   // -1 with by_path: read by path, descriptors ran out
    int statm_fd = -1;
    bool by_path = false;
    StatFields last;
  };
  bool open_member(Member& member);
  bool read_member(Member& member, long& rss_kb);
  void close_member(Member& member);

  std::vector<Member> members;  // by pid
  std::vector<pid_t> listing;
  std::vector<StatFields> fields;
  double reaped_ticks = 0;
  std::string text;
};
