// A process started under a pid of the test's choosing, to stand in for a process that ended and
// whose pid the kernel handed to another (clone3 with set_tid).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Starts `argv` (a path and its arguments) as pid `wanted`; -1 with errno when the kernel refuses:
// choosing a pid needs CAP_SYS_ADMIN (or CAP_CHECKPOINT_RESTORE), and the pid must be free.
pid_t start_process_as(pid_t wanted, const std::vector<std::string>& argv);
