// The figures of one recording run, point by point (a point a sample, until a long recording
// merges them, see recording_points.h): what the report is drawn from and what a saved
// recording holds.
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

// What the processes of one command name (stat's comm) used during a recording.
struct NameUsage {
  std::string name;
  int processes = 0;        // how many processes of this name were seen
  double cpu_seconds = 0;   // their CPU time within the recording
  long peak_rss_kb = 0;     // the largest sum of their resident sets at one sample
  long largest_rss_kb = 0;  // the largest resident set of a single one of them
  double first_seen_s = 0;  // elapsed time of the first and the last sample that saw the name
  double last_seen_s = 0;
  // Their CPU percent in consecutive buckets of Recording::name_bucket_seconds from the first
  // sample, at most a fixed number of them (neighbours merge as the recording grows): what a
  // stacked plot of the names draws.
  std::vector<float> cpu_percent_by_bucket;
};

// Seconds between samples when none is asked for.
constexpr double default_sample_interval = 0.5;

struct Recording {
  int pid = 0;                         // the process sampled, or the started shell
  std::optional<std::string> command;  // for a started command
  double interval = default_sample_interval;  // seconds, as in force
  timespec started{};                  // wall clock (CLOCK_REALTIME) at the first sample
  // The points of the recording, one per sample until a long one fills its bound
  // (recording_points.h); the first `point_count` entries hold them.
  std::vector<double> cpu;        // percent
  std::vector<double> rss_mb;     // megabytes
  std::vector<long> rss_kb;       // as read
  std::vector<double> elapsed_s;  // since the first sample, on the monotonic clock
  std::vector<int> processes;     // how many processes were measured (1 for a pid)
  std::vector<double> cpu_span_s;  // the seconds each CPU figure was measured over (0 at first)
  // The most each CPU figure can be: 100 % times the threads that could have run in it, at most
  // the online processors (0 where not known).
  std::vector<double> cpu_bound;
  int point_count = 0;              // points held
  long long sample_count = 0;       // samples taken: more than `point_count` once points merged
  long long samples_per_point = 1;  // samples each point stands for (the last one: up to that)
  double last_sample_s = 0;         // elapsed time of the last sample taken
  double ended_s = 0;               // elapsed time when sampling ended
  long long sample_limit = 0;       // the samples asked for; 0: until the process ends
  bool until_exit = false;          // --until-exit: the command's end, not a count, ends it
  CommandEnd end;
  // The largest resident set of a single process of the tree as the kernel kept it (ru_maxrss of
  // what was reaped), 0 where the kernel has not given it.
  long reaped_largest_rss_kb = 0;
  std::vector<NameUsage> names;    // every name seen, in the order first seen
  double name_bucket_seconds = 0;  // the width of NameUsage::cpu_percent_by_bucket's buckets
};
