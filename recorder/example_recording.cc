/*
 * Builds one fixed ten-sample recording in two forms, report text and plain figures, both from the
 * same constant arrays, so that the two agree.
 */
#include "recorder/example_recording.h"

#include "recorder/report.h"

namespace {

constexpr int example_pid = 1234;
constexpr int example_samples = 10;
constexpr double example_interval = 0.5;
constexpr double cpu[example_samples] = {0, 12, 45, 80, 65, 30, 90, 55, 20, 5};
constexpr double rss_mb[example_samples] = {42, 45, 48, 52, 55, 55, 58, 60, 60, 61};

}  // namespace

RunResult make_example_recording() {
  RunResult result;
  // Sample lines are numbered from 1, the arrays from 0.
  for (int i = 0; i < example_samples; ++i)
    append_sample_line(result.text, i + 1, cpu[i], rss_mb[i]);
  append_report(result.text, example_pid, example_samples, example_interval, cpu, rss_mb);
  result.text += "example recording, nothing sampled\n";
  return result;
}

Recording example_recording_figures() {
  Recording recording;
  recording.pid = example_pid;
  recording.interval = example_interval;
  for (int i = 0; i < example_samples; ++i) {
    recording.cpu.push_back(cpu[i]);
    recording.rss_mb.push_back(rss_mb[i]);
    // 1024 kilobytes to the megabyte: 42 becomes 43008.
    recording.rss_kb.push_back(static_cast<long>(rss_mb[i] * 1024));
    // Times start at 0, so the tenth sample stands at 9 * 0.5 = 4.5 seconds.
    recording.elapsed_s.push_back(i * example_interval);
    recording.processes.push_back(1);
  }
  recording.point_count = example_samples;
  return recording;
}
