#include "recorder/example_recording.h"

#include "recorder/report.h"

RunResult make_example_recording() {
  static const double cpu[10] = {0, 12, 45, 80, 65, 30, 90, 55, 20, 5};
  static const double rss_mb[10] = {42, 45, 48, 52, 55, 55, 58, 60, 60, 61};
  RunResult result;
  for (int i = 0; i < 10; ++i) append_sample_line(result.text, i + 1, cpu[i], rss_mb[i]);
  append_report(result.text, 1234, 10, 0.5, cpu, rss_mb);
  result.text += "example recording, nothing sampled\n";
  return result;
}
