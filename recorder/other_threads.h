// The threads of a process other than its leader, each through one of its /proc files.
#pragma once

#include <sys/types.h>

#include <functional>

// Opens /proc/PID/task/TID/NAME of each thread but the leader in turn and hands the descriptor to
// `take`, which answers whether it keeps it (the walk then ends, the descriptor the caller's) or
// not (it is closed and the walk goes on). True when one was kept.
bool take_other_thread_file(pid_t pid, const char* name, const std::function<bool(int fd)>& take);
