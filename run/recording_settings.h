// What one recording run is asked to do, as its caller hands it over: the command line's
// recorder options once parsed (run/run_recorder.h), or the window's fields once checked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "recorder/recording.h"
#include "recorder/recording_points.h"

// The largest sample count a run accepts without --until-exit: as many as a recording keeps.
constexpr int max_sample_count = max_recording_points;

// A run's count when none is given (its period: recorder/recording.h); the selftest's period
// and count, whatever is given.
constexpr int default_sample_count = 20;
constexpr double selftest_sample_interval = 0.1;
constexpr int selftest_sample_count = 3;

struct RecordingSettings {
  int pid = 0;
  std::optional<std::string> command;  // absent differs from empty
  double interval = default_sample_interval;
  int count = default_sample_count;
  std::string count_text = std::to_string(default_sample_count);  // as given, for its refusals
  bool count_given = false;  // a count was asked for (--samples)
  bool until_exit = false;   // the process's end ends the sampling
  bool selftest = false;
  std::vector<std::string> save_paths;  // --save FILE, each one given
  std::optional<std::string> push_url;  // --push URL: a Pushgateway's grouping key
  double push_every = 15;               // the live pushes' period
  double push_timeout = 5;              // each push's bound
  // --push-every and --push-timeout as given: checked beside the URL once the whole list is read.
  std::optional<std::string> push_every_text, push_timeout_text;
  bool by_process = false;  // the table of names on standard error
  bool quiet = false;       // --quiet: no summary line, no progress line

  bool operator==(const RecordingSettings&) const = default;
};
