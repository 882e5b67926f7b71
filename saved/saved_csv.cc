// The CSV columns carry the figures of the report's sample lines: the CPU figure to the same
// one decimal, the RSS in kB as read (the report shows it divided by 1024), plus what the lines
// do not show: the time of each sample and how many processes it measured. Once a long
// recording's points have merged, a row's number is that of the first sample it stands for. The
// first sample's CPU cell is empty: with no sample before it, its figure measures nothing (the
// line says 0.0); a first point that merged later samples into it has a figure.
#include "recorder/recording_points.h"
#include "saved/saved_figures.h"
#include "saved/saved_recording.h"

void write_saved_csv(const Recording& recording, FILE* out) {
  std::fputs("sample,elapsed_s,cpu_percent,rss_kb,processes\n", out);
  const int decimals = saved_time_decimals(recording.interval);
  for (int i = 0; i < recording.point_count; ++i) {
    if (!cpu_measured(recording, i))
      std::fprintf(out, "1,%.*f,,%ld,%d\n", decimals, finite_or_zero(recording.elapsed_s[0]),
                   recording.rss_kb[0], recording.processes[0]);
    else
      std::fprintf(out, "%lld,%.*f,%.1f,%ld,%d\n", point_first_sample(recording, i), decimals,
                   finite_or_zero(recording.elapsed_s[i]), finite_or_zero(recording.cpu[i]),
                   recording.rss_kb[i], recording.processes[i]);
  }
}
