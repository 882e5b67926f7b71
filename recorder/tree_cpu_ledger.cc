#include "recorder/tree_cpu_ledger.h"

#include <algorithm>
#include <unordered_map>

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
  // Kept from sample to sample, so that a large tree's sample allocates nothing.
  std::vector<State>& next = next_states;
  next.assign(members.size(), State{});
  next_where.clear();
  for (size_t i = 0; i < members.size(); ++i) {
    next[i].times = members[i];
    next_where.emplace_back(members[i].pid, i);
  }
  std::sort(next_where.begin(), next_where.end());
  double total = 0;
  if (started) {
    std::unordered_map<pid_t, uint64_t> reaped_by_pid(reaped_here.begin(), reaped_here.end());
    // Gone members, children before parents, so that a credit climbs as far as it must.
    settled.assign(states.size(), false);
    for (size_t k = states.size(); k-- > 0;) {
      State& old = states[k];
      if (find(next_where, old.times.pid) != nullptr) continue;
      settled[k] = true;
      const double last = static_cast<double>(old.times.own_ns + old.times.reaped_ns) +
                          old.credit_new + old.credit_old;
      if (auto reaped = reaped_by_pid.find(old.times.pid); reaped != reaped_by_pid.end()) {
        const double beyond = static_cast<double>(reaped->second) - last;
        if (beyond > 0) {
          total += beyond;
          gone.push_back({old.times.pid, beyond});
        }
        continue;
      }
      // To the parent, alive or gone; past a gone one already settled to its own parent.
      pid_t parent = old.times.parent;
      for (int depth = 0; depth < 4096; ++depth) {
        if (const size_t* alive = find(next_where, parent)) {
          next[*alive].credit_new += last;
          break;
        }
        const size_t* before = find(where, parent);
        if (before == nullptr) break;  // this program, or unknown: the last reading stands
        if (!settled[*before]) {
          states[*before].credit_new += last;
          break;
        }
        parent = states[*before].times.parent;
      }
    }
  }
  for (size_t i = 0; i < next.size(); ++i) {
    State& now = next[i];
    if (!started) continue;
    const size_t* before = find(where, now.times.pid);
    if (before == nullptr) {
      // New since the previous sample: all its time is the tree's gain.
      gains[i] = static_cast<double>(now.times.own_ns + now.times.reaped_ns);
      reaped_gains[i] = static_cast<double>(now.times.reaped_ns);
    } else {
      const State& old = states[*before];
      const double own = now.times.own_ns > old.times.own_ns
                             ? static_cast<double>(now.times.own_ns - old.times.own_ns)
                             : 0.0;
      const double reaped = now.times.reaped_ns > old.times.reaped_ns
                                ? static_cast<double>(now.times.reaped_ns - old.times.reaped_ns)
                                : 0.0;
      // Children gone in the sample before are paid off first: their credit expires now.
      const double from_before = std::min(old.credit_old, reaped);
      const double from_now = std::min(now.credit_new, reaped - from_before);
      reaped_gains[i] = reaped - from_before - from_now;
      gains[i] = own + reaped_gains[i];
      now.credit_old = now.credit_new - from_now;
      now.credit_new = 0;
    }
    total += gains[i];
  }
  for (State& now : next) {
    if (!started) {
      now.credit_old = 0;
      now.credit_new = 0;
    }
  }
  started = true;
  states.swap(next_states);
  where.swap(next_where);
  return total;
}
