#include "recorder/tree_cpu_ledger.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "recorder/process_sample.h"

namespace {

// The tree's time from sample to sample, member by member, as children appear, work, and leave
// the tree every way they can: reaped by a member (read before or after the reap), by this
// program, or by the kernel for a parent that ignores SIGCHLD. Pid 100 is this program, 1 the
// shell; times in nanoseconds.
TEST(TreeCpuLedger, CountsTimeThatLeavesTheTreeOnce) {
  auto m = [](pid_t pid, pid_t parent, uint64_t own, uint64_t reaped) {
    return MemberTimes{pid, parent, own, reaped};
  };
  struct Step {
    const char* what;
    std::vector<MemberTimes> members;
    std::vector<std::pair<pid_t, uint64_t>> reaped_here;
    double gained;
  } steps[] = {
      {"the shell alone", {m(1, 100, 1, 0)}, {}, 0},
      {"a child appears with time of its own", {m(1, 100, 1, 0), m(2, 1, 30, 0)}, {}, 30},
      {"the child works on", {m(1, 100, 1, 0), m(2, 1, 40, 0)}, {}, 10},
      {"the read race: the shell read before it reaped the child, the child after it",
       {m(1, 100, 1, 0)},
       {},
       0},
      {"the reaped time shows in the shell, less what was counted", {m(1, 100, 1, 45)}, {}, 5},
      {"another child", {m(1, 100, 1, 45), m(3, 1, 10, 0)}, {}, 10},
      {"reaped by the shell before the shell's read", {m(1, 100, 1, 60)}, {}, 5},
      {"an orphan of the tree", {m(1, 100, 1, 60), m(4, 100, 50, 0)}, {}, 50},
      {"the orphan reaped by this program", {m(1, 100, 1, 60)}, {{4, 60}}, 10},
      {"a child of a parent that ignores SIGCHLD", {m(1, 100, 1, 60), m(5, 1, 20, 0)}, {}, 20},
      {"reaped by the kernel: its last reading stands", {m(1, 100, 1, 60)}, {}, 0},
      {"the next child is counted in full", {m(1, 100, 1, 60), m(6, 1, 30, 0)}, {}, 30},
      {"and its work after that", {m(1, 100, 2, 60), m(6, 1, 35, 0)}, {}, 6},
      {"a grandchild", {m(1, 100, 2, 60), m(6, 1, 35, 0), m(7, 6, 10, 0)}, {}, 10},
      {"the grandchild reaped by its parent, that one by the shell, between two samples",
       {m(1, 100, 2, 105)},
       {},
       0},
      {"everything ends", {}, {}, 0},
  };
  TreeCpuLedger ledger;
  std::vector<double> gains;
  std::vector<GoneGain> gone;
  for (const Step& s : steps) {
    EXPECT_DOUBLE_EQ(ledger.advance(s.members, s.reaped_here, gains, gone), s.gained) << s.what;
    double shares = 0;
    for (double g : gains) shares += g;
    for (const GoneGain& g : gone) shares += g.ns;
    EXPECT_DOUBLE_EQ(shares, s.gained) << s.what;
  }
}

// The kernel shows a parent's reaped time in whole ticks: children each far under a tick leave
// it as it was, until their sum crosses one. Their readings were counted already; the tick
// that shows them is not counted again, also when it comes samples after they left. Pid 1 is
// the shell, T a tick in nanoseconds.
TEST(TreeCpuLedger, ChildrenUnderATickAreCountedOnce) {
  const double t = static_cast<double>(ticks_to_ns(1));
  auto m = [&](pid_t pid, pid_t parent, double own, double reaped) {
    return MemberTimes{pid, parent, static_cast<uint64_t>(own * t),
                       static_cast<uint64_t>(reaped * t)};
  };
  struct Step {
    const char* what;
    std::vector<MemberTimes> members;
    double gained;  // in ticks
  } steps[] = {
      {"the shell alone", {m(1, 100, 1, 0)}, 0},
      {"a child that runs a quarter of a tick", {m(1, 100, 1, 0), m(2, 1, 0.25, 0)}, 0.25},
      {"reaped: the shell's reaped ticks stay as they were", {m(1, 100, 1, 0)}, 0},
      {"the next child", {m(1, 100, 1, 0), m(3, 1, 0.25, 0)}, 0.25},
      {"reaped", {m(1, 100, 1, 0)}, 0},
      {"and the next", {m(1, 100, 1, 0), m(4, 1, 0.25, 0)}, 0.25},
      {"reaped", {m(1, 100, 1, 0)}, 0},
      {"the fourth", {m(1, 100, 1, 0), m(5, 1, 0.25, 0)}, 0.25},
      {"reaped: now the four show as a tick, and the shell worked itself",
       {m(1, 100, 1.5, 1)},
       0.5},
      {"a child of five ticks, reaped by the kernel", {m(1, 100, 1.5, 1), m(6, 1, 5, 0)}, 5},
      {"its time never shows in the shell", {m(1, 100, 1.5, 1)}, 0},
      {"still not", {m(1, 100, 1.5, 1)}, 0},
      {"a child never read shows three ticks: two at most were waiting below the ticks",
       {m(1, 100, 1.5, 4)},
       1},
  };
  TreeCpuLedger ledger;
  std::vector<double> gains;
  std::vector<GoneGain> gone;
  for (const Step& s : steps)
    EXPECT_DOUBLE_EQ(ledger.advance(s.members, {}, gains, gone) / t, s.gained) << s.what;
}

}  // namespace
