// What a recording run reads at each sample: one process (a pid given, or this program for the
// selftest), or the whole tree of a command it started (tree_sample.h), with the figures per
// command name (name_usage.h).
//
// The moment of a sample is taken after its reads, and its CPU figure divides the time gained
// by the time between the two samples' reads: never less than the time between any one
// member's two reads, so that neither a stall of this program nor a slow read of a large tree
// gives more than the processes could use.
#pragma once

#include <cstdint>

#include "recorder/name_usage.h"
#include "recorder/process_sample.h"
#include "recorder/recording.h"
#include "recorder/shell_command.h"
#include "recorder/tree_sample.h"

struct TargetSample {
  double time_s = 0;  // when the reads were done, in seconds after the first sample's
  double cpu_s = 0;   // CPU seconds gained since the previous sample
  double span_s = 0;  // the time they were gained in; 0 for the first sample
  long rss_kb = 0;
  int processes = 0;
  bool command_ended = false;  // a tree whose shell had ended (a zombie) when it was read
  double cpus = 1;  // the processors' worth that could have run in the span (cpu_carry.h)
  // 0 for the first sample, which has nothing to compare with.
  double cpu_percent() const { return span_s > 0 ? cpu_s * 100.0 / span_s : 0.0; }
};

struct TargetReader {
  // A process (`shell` null), or the tree of the command whose shell is given, which must stay
  // valid while reading. False when the process cannot be read.
  bool open(int pid, const ShellCommand* shell, double interval_seconds);
  // False when the process, or every member of the tree, is gone. With `command_ended` (the
  // shell has been reaped, its share known from wait4) a tree's figures stand even when nothing
  // of it is left: the last piece of the command's work.
  bool read(TargetSample& sample, bool command_ended = false);
  // Seconds since the first sample's reads, on the same clock as the samples' times.
  double elapsed() const;
  // The largest single process's peak RSS as the kernel kept it, of the members reaped so far
  // (with the shell's, once reaped, when it is above the fork's copy of this program); 0 when
  // none was.
  long reaped_largest_rss_kb() const;
  // The shell's ru_maxrss once reaped, whatever it counts, else 0: the one figure there is of a
  // command over before its first read.
  long shell_peak_rss_kb() const;
  // Moves the figures per name into the recording.
  void store_names(Recording& recording);

  ProcessSampleReader process;
  TreeSampleReader tree;
  NameUsageTable names;

 private:
  const ShellCommand* shell = nullptr;
  int process_name = -1;
  bool started = false;
  double first_end = 0;
  double last_end = 0;
  uint64_t last_cpu_ns = 0;
  long last_threads = 1;
  long online_processors = 1;
};
