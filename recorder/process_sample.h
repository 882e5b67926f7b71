// One sample of a process: its CPU time in nanoseconds from its CPU clock (clock_getcpuclockid,
// the kernel's own runtime sum, where /proc/PID/stat has whole clock ticks), or from the stat
// file where that clock is refused, and its resident set size from /proc/PID/statm, which
// counts the same pages as the "VmRSS:" line of /proc/PID/status at a sixth of the cost of
// reading that file. The parsers take text, so they can be checked on fixture lines without
// any process.
#pragma once

#include <time.h>

#include <cstdint>
#include <string>
#include <string_view>

struct ProcessSample {
  uint64_t cpu_ns = 0;     // the process's own CPU time, all its threads
  long rss_kb = 0;         // 0 for a process without memory of its own (kernel thread, zombie)
};

// Parses the text of a stat file. The command name runs to the LAST ')' and may hold
// blanks and parentheses. False when there is no ')', nothing follows it, or utime and stime
// are not both there.
bool parse_stat_line(const char* line, uint64_t& utime, uint64_t& stime);

// The fields of a stat file that sampling uses, numbered as in proc(5).
struct StatFields {
  char state = '?';       // (3)
  int ppid = 0;           // (4)
  uint64_t utime = 0;     // (14)
  uint64_t stime = 0;     // (15)
  uint64_t cutime = 0;    // (16) what the process reaped of its children
  uint64_t cstime = 0;    // (17)
  long num_threads = 0;   // (20)
  uint64_t starttime = 0;  // (22) in clock ticks after boot: with the pid, names one process
};

// Parses a whole stat text as parse_stat_line does, with more of its fields. False when there is
// no ')', or a field up to starttime is missing or not a number.
bool parse_stat_fields(const char* text, StatFields& fields);

// The command name (comm) of a stat text: from after the first '(' to the last ')'. Empty when
// the text has no such pair.
std::string_view parse_stat_comm(const char* text);

// Clock ticks in nanoseconds, with the ticks per second read once.
uint64_t ticks_to_ns(uint64_t ticks);

// The resident figure of a statm text (its second field, in pages) in kB. False when the text
// does not hold two numbers.
bool parse_statm_rss_kb(const char* text, long page_kb, long& rss_kb);

// The time of a CPU clock (clock_getcpuclockid) in nanoseconds; false when it cannot be read
// (the process is gone, or the kernel refuses).
bool read_cpu_clock_ns(clockid_t clock, uint64_t& ns);

// A statm text whose size (its first field) is 0: a task without memory, such as a thread that
// has ended, a zombie or a kernel thread.
bool statm_without_memory(const char* text);

// The page size in kB, read once.
long page_size_kb();

// One line of a status file: true when it is the "VmRSS:" line, with its kB figure in rss_kb.
bool parse_status_line(const char* line, long& rss_kb);

// The kB figure of the last "VmRSS:" line of a whole status text; 0 when there is none.
long parse_status_rss_kb(std::string_view status_text);

// The whole text of an open /proc file, read from offset 0 into `text` (grown, and read again,
// while the text does not fit; cut at 1 MB) and NUL-terminated; its length in `length`. These
// files hand out their whole text in one read when it fits, so a read shorter than asked is the
// end: reading on at another offset would make the kernel build the text once more. False when
// the read fails or gives nothing.
bool read_text_from_start(int fd, std::string& text, size_t& length);

// One process read sample after sample: its CPU clock, then its statm file, opened once and
// re-read from offset 0 (one pread instead of an open, a read and a close). The clock names the
// process by its pid only, so it could read a new process that took the pid; the statm file
// stays with the process it was opened for and fails (ESRCH) once that one is gone. Read after
// the clock, it proves that the clock was still that process's. The stat file, kept open too,
// gives the name and stands in for a clock the kernel refuses.
//
// A process whose main thread has ended while others run on has a zombie for its leader, whose
// statm shows no memory: the memory is then read from a live thread's statm (the threads share
// it), and the clock still counts the whole group.
struct ProcessSampleReader {
  // False when either file cannot be opened: no such process, or /proc is unreadable. A reader
  // that was open is closed first.
  bool open(int pid);
  // False when the reader is not open, the process is gone or its files cannot be parsed.
  bool read(ProcessSample& sample);
  void close();
  bool is_open() const { return stat_fd >= 0; }
  // The process's threads now, from its stat file; false when it cannot be read.
  bool read_threads(long& threads);
  // The process's comm when it was opened.
  const std::string& name() const { return comm; }
  // Whether the CPU time comes from the clock (else from stat, in whole ticks).
  bool reads_cpu_clock() const { return clock_usable; }

  // false before open: stat's ticks even where the clock works.
  bool use_cpu_clock = true;

  ProcessSampleReader() = default;
  ~ProcessSampleReader() { close(); }
  ProcessSampleReader(const ProcessSampleReader&) = delete;
  ProcessSampleReader& operator=(const ProcessSampleReader&) = delete;

 private:
  // Points statm_fd at a live thread other than the leader that has memory; false when there is
  // none (statm_fd is then as it was).
  bool follow_live_thread();

  int pid = 0;
  bool on_thread = false;  // statm_fd is a thread's, not the leader's
  int stat_fd = -1;
  int statm_fd = -1;
  clockid_t clock = 0;
  bool clock_usable = false;
  std::string comm;
  // Kept between samples, so that reading allocates nothing once they fit the texts.
  std::string stat_text;
  std::string statm_text;
};
