// The figures of one recording run, sample by sample, as the run took them: what the report is
// drawn from and what a saved recording holds.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

// How a command the run started had ended when sampling ended.
struct CommandEnd {
  enum Kind { NotStarted, Exited, Signalled, StillRunning };
  Kind kind = NotStarted;
  int code = 0;  // the exit status, or the signal number
};

struct Recording {
  int pid = 0;                         // the process sampled, or the started shell
  std::optional<std::string> command;  // for a started command
  double interval = 0.5;               // seconds, as in force
  timespec started{};                  // wall clock (CLOCK_REALTIME) at the first sample
  // Each sized for the whole sample count before the first sample; the first `taken` entries
  // hold the samples taken.
  std::vector<double> cpu;        // percent
  std::vector<double> rss_mb;     // megabytes
  std::vector<long> rss_kb;       // as read
  std::vector<double> elapsed_s;  // since the first sample, on the monotonic clock
  std::vector<int> processes;     // how many processes were measured (1 for a pid)
  int taken = 0;
  CommandEnd end;
};
