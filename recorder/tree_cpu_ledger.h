// The CPU time a command's process tree gains from sample to sample (tree_sample.h), from each
// member's own and reaped times, so that time leaving the tree with a child is counted once.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// A member's times in one sample.
struct MemberTimes {
  pid_t pid = 0;
  pid_t parent = 0;        // the process whose children it was found among
  uint64_t own_ns = 0;     // its own CPU time
  uint64_t reaped_ns = 0;  // what it reaped of its children (cutime + cstime)
};

// What a member that has gone since the previous sample adds beyond its last reading: known only
// when this program reaped it.
struct GoneGain {
  pid_t pid = 0;
  double ns = 0;
};

// The tree's CPU time from sample to sample, member by member. A member that is gone passes its
// last reading (and what of its own children it had not yet shown as reaped) to its parent as a
// credit, which the parent's next rise in reaped time pays off instead of counting it again; a
// credit the parent does not pay off by the sample after, its child was reaped by the kernel,
// or its time went into the parent's reaped time below the tick that shows it.
//
// The kernel adds a reaped child's time to its parent's in nanoseconds and shows the sums (user
// and system apart) cut to whole ticks: children each far under a tick raise the parent's
// reaped time by nothing, then by a whole tick at once. So what a credit leaves unpaid after
// the sample after is kept, up to the two ticks those sums can hide, and pays off what later
// rises the newer credits leave; beyond two ticks it cannot be waiting there, and is let go.
struct TreeCpuLedger {
  // One sample: every member read, parents before children, and for those that this program
  // reaped since the previous sample, what wait4 gave (pid, ns). Returns the time gained since
  // the previous sample (0 for the first); `gains` gets each member's share (parallel to
  // `members`) and `gone` the shares of gone members beyond their last readings.
  double advance(const std::vector<MemberTimes>& members,
                 const std::vector<std::pair<pid_t, uint64_t>>& reaped_here,
                 std::vector<double>& gains, std::vector<GoneGain>& gone);
  void clear();

  // After advance, parallel to `gains`: the part of each member's gain that is reaped time its
  // gone children's readings did not pay off, what they used after their last readings or what
  // children never read used.
  std::vector<double> reaped_gains;

 private:
  struct State {
    MemberTimes times;
    double credit_new = 0;  // from children gone in this sample
    double credit_old = 0;  // from children gone in the one before
    double below_tick = 0;  // credits left unpaid, that its reaped ticks can still show
  };
  // The steps of one sample, in order: the members read into the next states, the gone ones
  // settled (a credit to the parent, or what wait4 gave beyond their last readings), and each
  // member's gain measured against its previous state.
  void take_members(const std::vector<MemberTimes>& members);
  void settle_gone(const std::vector<std::pair<pid_t, uint64_t>>& reaped_here,
                   std::vector<GoneGain>& gone);
  void credit_parent(pid_t parent, double last);
  void measure_gains(std::vector<double>& gains);
  // Where a pid's state is, sorted by pid; kept from sample to sample with the states, so that a
  // large tree's sample allocates nothing.
  static const size_t* find(const std::vector<std::pair<pid_t, size_t>>& index, pid_t pid);
  std::vector<State> states;  // in the previous sample's order
  std::vector<std::pair<pid_t, size_t>> where;
  std::vector<State> next_states;
  std::vector<std::pair<pid_t, size_t>> next_where;
  std::vector<bool> settled;
  bool started = false;
};
