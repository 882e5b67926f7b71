// System-wide process counts for the event log: how many processes there are (the numeric
// entries of /proc) and how many are runnable (procs_running in /proc/stat).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Entries of the directory whose name begins with a decimal digit; 0 when it cannot be listed.
unsigned count_numeric_entries(const char* directory);

// One line of /proc/stat: true when it is the procs_running line, with its figure in `running`.
bool parse_procs_running_line(const char* line, long& running);

// The procs_running figure of a whole /proc/stat text; 0 when there is none.
long parse_procs_running(std::string_view stat_text);

// {process count, runnable count} as decimal text; what cannot be read counts as 0.
std::vector<std::string> sample_process_counts();
