#include "recorder/tree_cpu_ledger.h"

#include <algorithm>
#include <unordered_map>

#include "recorder/process_sample.h"

namespace {

// How far a time rose since the sample before; a reading that fell counts as no rise.
double rise(uint64_t now, uint64_t before) {
  return now > before ? static_cast<double>(now - before) : 0.0;
}

// What a process's reaped figures can hide below their whole ticks: a tick of user time and
// one of system time.
double hidden_below_ticks() { return 2.0 * static_cast<double>(ticks_to_ns(1)); }

}  // namespace

const size_t* TreeCpuLedger::find(const std::vector<std::pair<pid_t, size_t>>& index, pid_t pid) {
  auto at = std::lower_bound(index.begin(), index.end(), std::make_pair(pid, size_t{0}));
  return at != index.end() && at->first == pid ? &at->second : nullptr;
}

void TreeCpuLedger::clear() {
  states.clear();
  where.clear();
  next_states.clear();
  next_where.clear();
  started = false;
}

double TreeCpuLedger::advance(const std::vector<MemberTimes>& members,
                              const std::vector<std::pair<pid_t, uint64_t>>& reaped_here,
                              std::vector<double>& gains, std::vector<GoneGain>& gone) {
  gains.assign(members.size(), 0.0);
  reaped_gains.assign(members.size(), 0.0);
  gone.clear();
  take_members(members);
  if (started) {
    settle_gone(reaped_here, gone);
    measure_gains(gains);
  }
  double total = 0;
  for (const GoneGain& share : gone) total += share.ns;
  for (double gain : gains) total += gain;
  started = true;
  states.swap(next_states);
  where.swap(next_where);
  return total;
}

void TreeCpuLedger::take_members(const std::vector<MemberTimes>& members) {
  // Kept from sample to sample, so that a large tree's sample allocates nothing.
  next_states.assign(members.size(), State{});
  next_where.clear();
  for (size_t i = 0; i < members.size(); ++i) {
    next_states[i].times = members[i];
    next_where.emplace_back(members[i].pid, i);
  }
  std::sort(next_where.begin(), next_where.end());
}

void TreeCpuLedger::settle_gone(const std::vector<std::pair<pid_t, uint64_t>>& reaped_here,
                                std::vector<GoneGain>& gone) {
  std::unordered_map<pid_t, uint64_t> reaped_by_pid(reaped_here.begin(), reaped_here.end());
  // Gone members, children before parents, so that a credit climbs as far as it must.
  settled.assign(states.size(), false);
  for (size_t k = states.size(); k-- > 0;) {
    const State& old = states[k];
    if (find(next_where, old.times.pid) != nullptr) continue;
    settled[k] = true;
    const double last = static_cast<double>(old.times.own_ns + old.times.reaped_ns) +
                        old.credit_new + old.credit_old + old.below_tick;
    if (auto reaped = reaped_by_pid.find(old.times.pid); reaped != reaped_by_pid.end()) {
      const double beyond = static_cast<double>(reaped->second) - last;
      if (beyond > 0) gone.push_back({old.times.pid, beyond});
      continue;
    }
    credit_parent(old.times.parent, last);
  }
}

void TreeCpuLedger::credit_parent(pid_t parent, double last) {
  // To the parent, alive or gone; past a gone one already settled to its own parent.
  for (int depth = 0; depth < 4096; ++depth) {
    if (const size_t* alive = find(next_where, parent)) {
      next_states[*alive].credit_new += last;
      return;
    }
    const size_t* before = find(where, parent);
    if (before == nullptr) return;  // this program, or unknown: the last reading stands
    if (!settled[*before]) {
      states[*before].credit_new += last;
      return;
    }
    parent = states[*before].times.parent;
  }
}

void TreeCpuLedger::measure_gains(std::vector<double>& gains) {
  for (size_t i = 0; i < next_states.size(); ++i) {
    State& now = next_states[i];
    const size_t* before = find(where, now.times.pid);
    if (before == nullptr) {
      // New since the previous sample: all its time is the tree's gain.
      gains[i] = static_cast<double>(now.times.own_ns + now.times.reaped_ns);
      reaped_gains[i] = static_cast<double>(now.times.reaped_ns);
      continue;
    }
    const State& old = states[*before];
    const double reaped = rise(now.times.reaped_ns, old.times.reaped_ns);
    // Children gone in the sample before are paid off first: their credit expires now.
    const double from_before = std::min(old.credit_old, reaped);
    const double from_now = std::min(now.credit_new, reaped - from_before);
    const double from_below = std::min(old.below_tick, reaped - from_before - from_now);
    reaped_gains[i] = reaped - from_before - from_now - from_below;
    gains[i] = rise(now.times.own_ns, old.times.own_ns) + reaped_gains[i];
    now.credit_old = now.credit_new - from_now;
    now.credit_new = 0;
    // What the parent's ticks do not show yet, as far as they can hide it.
    const double unpaid = old.below_tick - from_below + (old.credit_old - from_before);
    now.below_tick = std::min(hidden_below_ticks(), unpaid);
  }
}
