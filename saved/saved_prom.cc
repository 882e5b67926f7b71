// The recording in Prometheus' text exposition format, for node_exporter's textfile collector
// (--save FILE.prom) and for a Pushgateway (--push URL), one family after another, each with
// its help and type:
//
//   # HELP sparkrec_wall_seconds Seconds from the recording's first sample to its last.
//   # TYPE sparkrec_wall_seconds gauge
//   sparkrec_wall_seconds 41.2
//   ...
//   sparkrec_recording_info{command="make -j4"} 1
//   sparkrec_process_cpu_seconds_total{name="cc1plus"} 140.25
//   sparkrec_process_peak_resident_bytes{name="cc1plus"} 851759104
//
// A file for the textfile collector carries the label recording="NAME" (from NAME.prom) on every
// series, so that the files of several recordings in the collector's folder do not collide (it
// drops a series that another file has); a push has its grouping key instead.
// Base units throughout (seconds, bytes), counters ending in _total. The command names are the
// --by-process table's: the most CPU first, past its rows the rest summed under "other". No
// sample carries a timestamp: a Pushgateway refuses them, and the collector stamps the scrape.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "recorder/by_process_table.h"
#include "recorder/name_ranking.h"
#include "recorder/recording_points.h"
#include "saved/prom_text.h"
#include "saved/saved_figures.h"
#include "saved/saved_recording.h"

namespace {

constexpr PromFamily wall_seconds = {"sparkrec_wall_seconds", "gauge",
                                     "Seconds from the recording's first sample to its last."};
constexpr PromFamily peak_resident = {
    "sparkrec_peak_resident_bytes", "gauge",
    "The highest resident memory at one sample: the process's, or the sum over the command's "
    "tree."};
constexpr PromFamily largest_resident = {
    "sparkrec_largest_process_resident_bytes", "gauge",
    "The highest resident memory of a single process of the recording."};
constexpr PromFamily peak_processes = {"sparkrec_peak_processes", "gauge",
                                       "The most processes measured at one sample."};
constexpr PromFamily exit_status = {"sparkrec_command_exit_status", "gauge",
                                    "The exit status of the command (--cmd), when it exited."};
constexpr PromFamily end_signal = {
    "sparkrec_command_signal", "gauge",
    "The number of the signal that killed the command (--cmd), when one did."};
constexpr PromFamily end_time = {"sparkrec_end_time_seconds", "gauge",
                                 "When the recording ended, in seconds since the Unix epoch."};
constexpr PromFamily name_cpu_seconds = {
    "sparkrec_process_cpu_seconds_total", "counter",
    "CPU seconds the processes of one command name used while recorded."};
constexpr PromFamily name_peak_resident = {
    "sparkrec_process_peak_resident_bytes", "gauge",
    "The highest sum of the resident memory of the processes of one command name at one "
    "sample."};

constexpr long long bytes_per_kb = 1024;

// One series of the names' families: the label value, and the figures behind it.
struct NameSeries {
  std::string label;  // escaped, without the quotes
  double cpu_seconds = 0;
  long peak_rss_kb = -1;  // -1: not known (the rest under "other" peaked at different samples)
};

// A label value no other series of the family has: two names may read alike once their broken
// UTF-8 is replaced, and a process may be called "other", and a family must not hold the same
// series twice.
std::string unique_label(std::string label, std::set<std::string>& used) {
  if (used.insert(label).second) return label;
  for (int n = 2;; ++n) {
    std::string numbered = label + " #" + std::to_string(n);
    if (used.insert(numbered).second) return numbered;
  }
}

std::vector<NameSeries> name_series(const Recording& recording) {
  const std::vector<const NameUsage*> names = names_by_cpu(recording);
  const size_t shown = std::min(names.size(), static_cast<size_t>(by_process_table_rows));
  std::set<std::string> used;
  std::vector<NameSeries> series;
  for (size_t i = 0; i < shown; ++i)
    series.push_back({unique_label(prom_label_value(names[i]->name), used),
                      counted_cpu_seconds(*names[i]), names[i]->peak_rss_kb});
  if (names.size() > shown) {
    NameSeries other{unique_label("other", used), 0, -1};
    for (size_t i = shown; i < names.size(); ++i)
      other.cpu_seconds += counted_cpu_seconds(*names[i]);
    series.push_back(other);
  }
  return series;
}

void write_name_families(const Recording& recording, const std::string& labels, FILE* out) {
  const std::vector<NameSeries> series = name_series(recording);
  if (series.empty()) return;
  const auto named = [&](const PromFamily& family, const NameSeries& one) {
    return prom_series(family.name, prom_labels(labels, "name=\"" + one.label + "\""));
  };
  write_prom_family(name_cpu_seconds, out);
  for (const NameSeries& one : series)
    write_prom_sample(named(name_cpu_seconds, one).c_str(), one.cpu_seconds, out);
  write_prom_family(name_peak_resident, out);
  for (const NameSeries& one : series)
    if (one.peak_rss_kb >= 0)
      write_prom_count(named(name_peak_resident, one).c_str(), one.peak_rss_kb * bytes_per_kb, out);
}

}  // namespace

void write_saved_prom(const Recording& recording, FILE* out, const std::string& name) {
  const std::string labels = name.empty() ? std::string() : prom_label("recording", name);
  const RecordingPeaks peaks = recording_peaks(recording);
  int processes = 0;
  for (int i = 0; i < recording.point_count; ++i)
    processes = std::max(processes, recording.processes[i]);
  // The kernel's high-water mark where it kept one, as the summary and the JSON give it.
  const long largest_kb = recording_largest_rss_kb(recording);
  const auto figure = [&](const PromFamily& family, double value) {
    write_prom_family(family, out);
    write_prom_sample(prom_series(family.name, labels).c_str(), finite_or_zero(value), out);
  };
  const auto count = [&](const PromFamily& family, long long value) {
    write_prom_family(family, out);
    write_prom_count(prom_series(family.name, labels).c_str(), value, out);
  };

  figure(wall_seconds, recording.last_sample_s);
  figure(prom_cpu_seconds, recording_cpu_seconds(recording));
  count(peak_resident, peaks.rss_kb * bytes_per_kb);
  count(largest_resident, largest_kb * bytes_per_kb);
  count(peak_processes, processes);
  count(prom_samples, recording.sample_count);
  if (recording.command && recording.end.kind == CommandEnd::Exited)
    count(exit_status, recording.end.code);
  if (recording.command && recording.end.kind == CommandEnd::Signalled)
    count(end_signal, recording.end.code);
  figure(end_time, static_cast<double>(recording.started.tv_sec) +
                       static_cast<double>(recording.started.tv_nsec) / 1e9 +
                       finite_or_zero(recording.ended_s));
  count(prom_running, 0);
  if (recording.command) {
    write_prom_family(prom_recording_info, out);
    write_prom_count(prom_series(prom_recording_info.name,
                                 prom_labels(labels, prom_label("command", *recording.command)))
                         .c_str(),
                     1, out);
  }
  write_name_families(recording, labels, out);
}

std::string prom_recording_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.size() >= 5 ? name.substr(0, name.size() - 5) : name;
}
