// One sample of a process from /proc: its CPU time (utime + stime, in clock ticks) from
// /proc/PID/stat and its resident set size from the "VmRSS:" line of /proc/PID/status.
// The parsers take text, so they can be checked on fixture lines without any process.
#pragma once

#include <cstdint>
#include <string_view>

struct ProcessSample {
  uint64_t cpu_ticks = 0;  // utime + stime
  long rss_kb = 0;         // 0 for a process without "VmRSS:" (kernel thread, zombie)
};

// Parses the text of a stat file. The command name runs to the LAST ')' and may hold
// blanks and parentheses. False when there is no ')', nothing follows it, or utime and stime
// are not both there.
bool parse_stat_line(const char* line, uint64_t& utime, uint64_t& stime);

// One line of a status file: true when it is the "VmRSS:" line, with its kB figure in rss_kb.
bool parse_status_line(const char* line, long& rss_kb);

// The kB figure of the last "VmRSS:" line of a whole status text; 0 when there is none.
long parse_status_rss_kb(std::string_view status_text);

// Reads both files of the process. False when either cannot be opened or the stat file cannot
// be read or parsed: the process is gone (or /proc is unreadable). The stat file is read whole,
// since the command name in it may hold a newline.
bool read_process_sample(int pid, ProcessSample& sample);
