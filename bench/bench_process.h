// The processes a whole-program benchmark starts and watches: the program under test and its
// helpers, started quietly and tied to the benchmark's life, and read through /proc.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

// Starts `argv` (looked up in PATH) with standard input and output on /dev/null (the program
// echoes its reports there) and standard error kept, so that a complaint is seen. Variables in
// `set` are set and those in `unset` removed. The child dies with the benchmark.
pid_t spawn_quietly(const std::vector<std::string>& argv,
                    const std::vector<std::pair<std::string, std::string>>& set = {},
                    const std::vector<std::string>& unset = {});

// The first 4 kB of a file, or nothing when it cannot be read.
std::string read_small_file(const std::string& path);

// "/proc/PID/NAME".
std::string proc_path(pid_t pid, const char* name);

// A "Field:" of /proc/PID/status in kB, or -1.
long status_kb(pid_t pid, const char* field);

// Waits for the end of the child; kills it after `timeout_s`. Returns the exit status, or
// 128 + the signal that ended it.
int reap(pid_t pid, double timeout_s);
