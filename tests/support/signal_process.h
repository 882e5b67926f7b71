// kill(2) for one process, as the tests use it.
#pragma once

#include <sys/types.h>

// A pid of 0 or less (a child already reaped, one never started) is refused with ESRCH, never
// passed on: kill would take it for a process group or, as -1, for every process the tests may
// signal, which as root is the whole machine.
int signal_process(pid_t pid, int signal_number);
