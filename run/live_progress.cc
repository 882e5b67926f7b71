/*
 * Two process-wide flags, set together by the entry, are combined with each run's own quiet wish.
 */
#include "run/live_progress.h"

namespace {

bool enabled = false;
bool quiet_asked = false;

}  // namespace

void enable_live_progress(bool quiet) {
  enabled = true;
  quiet_asked = quiet;
}

bool live_progress_wanted(bool run_quiet) { return enabled && !quiet_asked && !run_quiet; }

bool quiet_wanted(bool run_quiet) { return (enabled && quiet_asked) || run_quiet; }
