/*
 * Raising stores the old limits before it sets the flag, and restoring acts only when the flag is
 * set, so a restore without a successful raise changes nothing.
 */
#include "recorder/descriptor_limit.h"

#include <sys/resource.h>

#include <atomic>

namespace {

std::atomic<bool> raised{false};
rlimit original{};  // written before `raised` is set

}  // namespace

bool raise_descriptor_limit() {
  if (raised) return false;
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return false;
  original = limit;
  rlimit wider = limit;
  wider.rlim_cur = limit.rlim_max;
  if (setrlimit(RLIMIT_NOFILE, &wider) != 0) return false;
  raised = true;
  return true;
}

void restore_descriptor_limit() {
  if (raised) setrlimit(RLIMIT_NOFILE, &original);
}
