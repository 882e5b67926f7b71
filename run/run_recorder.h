// One recording run, from its settings or from an argument list: pick a process (a pid, a shell
// command started here, or this program for the selftest), sample its CPU time and resident
// memory at a fixed period, and return the sample lines and the sparkline report as one
// RunResult. Nothing is printed; only a console or scripted run keeps a progress line on a
// terminal while it samples, and erases it again before it returns (live_progress.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "recorder/recording.h"
#include "recorder/run_result.h"
#include "run/recording_settings.h"

// What a caller that runs the recorder on its own event loop (the window) can do between samples.
struct RecordingHooks {
  // After every sample, with the recording and the text so far (its sample lines only while
  // every point is one sample, see recording_points.h); false stops the recording. Without it
  // the sample lines are made from the points once sampling ends, so that a long recording
  // does not hold its figures twice.
  std::function<bool(const Recording&, const std::string& text)> after_sample;
  // While waiting for the next sample: a descriptor to watch, and what to do when it is
  // readable; false stops the recording.
  int wake_fd = -1;
  std::function<bool()> on_readable;
  // Once sampling has ended and the command's tree is gone, with the whole recording.
  std::function<void(const Recording&)> finished;
  // The width the line that says how a command ended is fitted to: -1 for standard error's
  // terminal (none when it is no terminal), where it may take more than one line; a width given
  // here shortens its command only, and the line stays one.
  int summary_columns = -1;
  // The width the report's rows of an --until-exit recording are fitted to: -1 for standard
  // output's terminal (80 columns when it is none).
  int report_columns = -1;
};

// Blocks for about samples x interval (with --until-exit, until the process or command ends),
// plus the time a started command's tree takes to end.
RunResult run_recording(const RecordingSettings& settings, const RecordingHooks& hooks = {});

// A command line's recorder arguments read into `settings`: the console pass first
// (run/console_options.h), then the recorder's own options. False when the run ends there:
// `result` then holds the help or version text, or the refusal.
bool read_recorder_arguments(const std::vector<std::string>& args, RecordingSettings& settings,
                             RunResult& result);

// read_recorder_arguments, then run_recording with what the console pass said kept in front.
RunResult run_recorder(const std::vector<std::string>& args, const RecordingHooks& hooks = {});
