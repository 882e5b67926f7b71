// TEMPORARY, until the sampling itself fills Recording::names: a /proc scan after each sample
// that tallies the sampled process, or the started shell and its descendants, by command name.
// Rough on purpose: tick-based, and the time of a member that ends between two samples is lost.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "recorder/recording.h"

struct TemporaryNameTally {
  // After the sample taken `elapsed_s` after the first: reads `root` and, for a tree, all its
  // descendants.
  void sample(pid_t root, bool tree, double elapsed_s, double interval);
  // Fills recording.names and name_bucket_seconds.
  void finish(Recording& recording) const;

 private:
  struct Name {
    NameUsage usage;
    std::vector<pid_t> pids;  // seen under this name
    std::vector<double> bucket_seconds;
  };
  std::vector<Name> names;
  std::map<pid_t, unsigned long long> last_ticks;
  double previous_s = 0;
  double last_s = 0;
  double width = 0;
  bool started = false;
  Name& named(const std::string& name, double elapsed_s);
};
