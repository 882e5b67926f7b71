// Finding what a test started by a tag in its arguments: a command such as `sleep 30.1234561`
// keeps its unique argument through the shell's exec, so whatever is left of it, whoever its
// parent is by now, can be found and ended by its pid.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The processes one of whose arguments (/proc/PID/cmdline) is exactly `argument`.
std::vector<pid_t> processes_with_argument(const std::string& argument);

// SIGKILL to each of them; returns how many there were.
int kill_processes_with_argument(const std::string& argument);

// An argument for `sleep` of about `seconds` that no other test run uses at the same time: the
// seconds, then a fraction made of this process's id and `index`.
std::string unique_sleep_argument(int seconds, int index);
