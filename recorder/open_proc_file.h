// A file of a process's /proc directory, opened for reading.
#pragma once

#include <sys/types.h>

// /proc/PID/NAME opened read-only and close-on-exec; -1 with errno when it cannot be.
int open_proc_file(pid_t pid, const char* name);
