// One recording run over an argument list: pick a process (a pid, a shell command started here,
// or this program for the selftest), sample its CPU time and resident memory at a fixed period,
// and return the sample lines and the sparkline report as one RunResult. Nothing is printed;
// only a console or scripted run keeps a progress line on a terminal while it samples, and
// erases it again before it returns (live_progress.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "recorder/recording.h"
#include "recorder/run_result.h"

// The largest sample count a run accepts: two series of this many doubles are 16 MB.
constexpr int max_sample_count = 1000000;

// What a caller that runs the recorder on its own event loop (the window) can do between samples.
struct RecordingHooks {
  // After every sample, with the samples and the text so far; false stops the recording.
  std::function<bool(const Recording&, const std::string& text)> after_sample;
  // While waiting for the next sample: a descriptor to watch, and what to do when it is
  // readable; false stops the recording.
  int wake_fd = -1;
  std::function<bool()> on_readable;
  // Once sampling has ended and the command's tree is gone, with the whole recording.
  std::function<void(const Recording&)> finished;
};

// Blocks for about samples x interval, plus the time a started command's tree takes to end.
RunResult run_recorder(const std::vector<std::string>& args, const RecordingHooks& hooks = {});

// The recorder's nine usage lines.
void append_recorder_usage(std::string& text);
