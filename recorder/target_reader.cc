#include "recorder/target_reader.h"

#include <unistd.h>

#include <algorithm>

#include "recorder/cpu_carry.h"
#include "recorder/monotonic_seconds.h"

bool TargetReader::open(int pid, const ShellCommand* started_shell, double interval_seconds) {
  shell = started_shell;
  started = false;
  last_threads = 1;
  online_processors = sysconf(_SC_NPROCESSORS_ONLN);
  names.begin(interval_seconds);
  if (shell != nullptr) return true;
  if (!process.open(pid)) return false;
  process_name = names.name_index(process.name());
  return true;
}

bool TargetReader::read(TargetSample& sample, bool command_ended) {
  sample = TargetSample{};
  double gained_ns = 0;
  double longest_member_span = 0;
  long threads = 1;
  bool threads_read = shell != nullptr;
  if (shell != nullptr) {
    TreeReading reading;
    if (!tree.read(*shell, reading, &names) && !(command_ended && started)) return false;
    gained_ns = reading.cpu_ns;
    longest_member_span = reading.span_s;
    sample.rss_kb = reading.rss_kb;
    sample.processes = reading.processes;
    sample.command_ended = reading.shell_ended;
    threads = reading.threads;
  } else {
    ProcessSample read;
    if (!process.read(read)) return false;
    if (started && read.cpu_ns > last_cpu_ns)
      gained_ns = static_cast<double>(read.cpu_ns - last_cpu_ns);
    last_cpu_ns = read.cpu_ns;
    sample.rss_kb = read.rss_kb;
    sample.processes = 1;
    names.add_process(process_name, read.rss_kb, !started);
    names.add_cpu(process_name, gained_ns / 1e9);
  }
  const double end = monotonic_seconds();
  if (!started) {
    started = true;
    first_end = end;
  } else {
    sample.cpu_s = gained_ns / 1e9;
    sample.span_s = std::max(end - last_end, longest_member_span);
    // One process's threads matter only when it gained more than one processor's worth.
    if (shell == nullptr && sample.cpu_s > sample.span_s)
      threads_read = process.read_threads(threads);
  }
  // Members gone since the previous sample ran in it too.
  sample.cpus = runnable_cpus(std::max(threads, last_threads), online_processors);
  if (threads_read) last_threads = threads;
  last_end = end;
  sample.time_s = end - first_end;
  names.end_sample(sample.time_s, sample.span_s);
  return true;
}

double TargetReader::elapsed() const { return started ? monotonic_seconds() - first_end : 0; }

long TargetReader::reaped_largest_rss_kb() const {
  long largest = tree.reaped_largest_rss_kb;
  // ru_maxrss keeps what the shell held before its exec too, the fork's copy of this program: a
  // peak not above that copy may be the copy's, and the sampled figure stands.
  if (shell != nullptr && shell->reaped && shell->usage.ru_maxrss > shell->forked_copy_kb + 64)
    largest = std::max(largest, shell->usage.ru_maxrss);
  return largest;
}

long TargetReader::shell_peak_rss_kb() const {
  return shell != nullptr && shell->reaped ? shell->usage.ru_maxrss : 0;
}

void TargetReader::store_names(Recording& recording) { names.store(recording); }
