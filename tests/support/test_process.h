// Processes a test starts itself, and the checks that none of them is left behind.
#pragma once

#include "tests/support/signal_process.h"

#include <sys/types.h>

#include <string>
#include <vector>

// Starts a program by path (posix_spawn: it has exec'd when this returns); -1 on failure.
pid_t start_process(const std::vector<std::string>& argv);

// Waits until the process is asleep in the kernel (state 'S'): for a freshly started `sleep`,
// that means it has finished loading and its memory no longer changes.
bool wait_until_sleeping(pid_t pid, double timeout_seconds);

// Kills and reaps a child of the test; harmless when it is already gone.
void kill_and_reap_process(pid_t pid);

// True when `pid` is no child of this process any more (it was reaped by someone). Otherwise it
// is killed and reaped here, so that a failing test leaves nothing behind, and false returned.
bool reaped_or_ended_now(pid_t pid);

// The process id in a report's header line "process N, ..."; 0 when there is none.
int report_pid(const std::string& text);

// The "VmRSS:" kB figure of a live process, read straight from its status file; -1 if unreadable.
long status_rss_kb(pid_t pid);

// The CPU time (user + system, seconds) of every child this process has reaped so far, and of
// what those reaped in turn: the delta over a run is what the run's process tree used.
double reaped_children_cpu_seconds();
