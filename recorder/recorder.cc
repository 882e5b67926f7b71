// How a run goes: the console pre-pass (help, version, window options, the console log), then
// the recorder's own options, the choice of process, and the sampling loop, each a step of its
// own below. A command started here is always reaped before the run returns.
#include "recorder/recorder.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "frame/console_options.h"
#include "frame/option_text.h"
#include "recorder/format_message.h"
#include "recorder/live_progress.h"
#include "recorder/process_sample.h"
#include "recorder/progress_line.h"
#include "recorder/report.h"
#include "recorder/save_target.h"
#include "recorder/shell_command.h"
#include "recorder/sleep_span.h"
#include "recorder/stop_signals.h"

void append_recorder_usage(std::string& text) {
  text += "sparkrec - record one process's CPU/mem over time and plot it\n";
  text += "Usage: sparkrec --pid PID [--interval SEC] [--samples N]\n";
  text += "       sparkrec --cmd \"COMMAND\" [--interval SEC]\n";
  text += "  --interval SEC  sample period (default 0.5)\n";
  text += "  --samples N     max samples (default 20)\n";
  text += "  --save FILE     save the samples as .csv, .json or .svg\n";
  text += "  --selftest      sample this process for 3 samples and plot, exit 0\n";
  text += "  --help          show this help\n";
}

// atoi, except that a number beyond int is held at the nearest end of the range instead of
// wrapping (4294967297 must not become pid 1).
static int to_int(const char* text) {
  long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

static RunResult need_pid(RunResult result) {
  result.lines.push_back("sparkrec: need --pid PID or --cmd COMMAND");
  append_recorder_usage(result.text);
  result.exit_code = 2;
  return result;
}

namespace {

// The recorder's own options, as parsed from the list the console pass left.
struct RecordingSettings {
  int pid = 0;
  std::optional<std::string> command;  // absent differs from empty
  double interval = 0.5;
  int count = 20;
  std::string count_text = "20";  // as given, for the message that refuses it
  bool selftest = false;
  std::optional<std::string> save_path;  // --save FILE
  bool live_progress = false;  // the progress line on standard error, see live_progress.h
};

// The process being sampled, and the command this run started to be it (0: none).
struct Target {
  int pid = 0;
  pid_t child = 0;
};

struct Samples {
  std::vector<double> cpu;     // percent
  std::vector<double> rss_mb;  // megabytes
  int taken = 0;
};

// Tokens are compared whole; an option that takes a value takes the next token, whatever it is.
// False, with the unknown-option line, at the first token that is not an option or lacks its
// value.
bool parse_recorder_options(const std::vector<std::string>& work, RecordingSettings& settings,
                            RunResult& result) {
  for (size_t i = 0; i < work.size(); ++i) {
    const std::string& token = work[i];
    if (token == "--selftest") {
      settings.selftest = true;
      continue;
    }
    bool takes_value = token == "--pid" || token == "--cmd" || token == "--interval" ||
                       token == "--samples" || token == "--save";
    if (!takes_value || i + 1 == work.size()) {
      result.lines.push_back(format_message("sparkrec: unknown option %s", token.c_str()));
      result.exit_code = 2;
      return false;
    }
    const std::string& value = work[++i];
    if (token == "--pid") {
      settings.pid = to_int(value.c_str());
    } else if (token == "--cmd") {
      settings.command = value;
    } else if (token == "--save") {
      settings.save_path = value;
    } else if (token == "--interval") {
      // The console pass has checked it already; like atof, what is not a number is 0.
      if (!parse_seconds(value, settings.interval)) settings.interval = 0;
    } else {
      settings.count = to_int(value.c_str());
      settings.count_text = value;
    }
  }
  return true;
}

// The selftest samples this process, a command is started, else the pid must be given. The
// bound on the sample count comes after the need-pid check and before anything is started.
// False when the run ends here, with `result` saying why.
bool choose_process(RecordingSettings& settings, Target& target, RunResult& result) {
  if (settings.selftest) {
    target.pid = getpid();
    settings.count = 3;
    settings.interval = 0.1;
    return true;
  }
  if (!settings.command && settings.pid == 0) {
    result = need_pid(std::move(result));
    return false;
  }
  if (settings.count > max_sample_count) {
    result.lines.push_back(format_message("sparkrec: --samples %s is too large (at most %d)",
                                          settings.count_text.c_str(), max_sample_count));
    result.exit_code = 2;
    return false;
  }
  if (!settings.command) {
    target.pid = settings.pid;
    return true;
  }
  target.child = start_shell_command(*settings.command);
  if (target.child < 0) {
    result.lines.push_back(format_message("sparkrec: fork: %s", std::strerror(errno)));
    result.exit_code = 1;
    return false;
  }
  set_stoppable_child(target.child);
  target.pid = target.child;
  return true;
}

// What the figures of a run can reach, to reserve its text for: a process holds at most the
// machine's memory, and gains at most all processors' time between two samples, which are at
// most the interval and a second (a late wake-up) apart, give or take a clock tick. Reserving
// more than gets written costs address space only, since pages never written are not resident;
// a figure beyond its bound (a wake-up later still, an interval far shorter than a sample
// takes) only makes the text grow as it would have without the reservation.
void reserve_report_text(const RecordingSettings& settings, const Target& target,
                         long ticks_per_second, std::string& text) {
  if (settings.count <= 0) return;
  constexpr double largest_cpu_bound = 1e9;
  long processors = sysconf(_SC_NPROCESSORS_CONF);
  if (processors <= 0) processors = 1;
  double cpu_bound = 100.0 * (static_cast<double>(processors) * (1.0 + 1.0 / settings.interval) +
                              2.0 / (static_cast<double>(ticks_per_second) * settings.interval));
  if (!(cpu_bound <= largest_cpu_bound)) cpu_bound = largest_cpu_bound;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  double rss_bound = 1024.0 * 1024.0;  // a terabyte, when the system does not say
  if (pages > 0 && page_size > 0)
    rss_bound = static_cast<double>(pages) * static_cast<double>(page_size) / (1024.0 * 1024.0);

  size_t size = text.size() + sample_lines_size(settings.count, cpu_bound, rss_bound) +
                report_size(target.pid, settings.count, settings.interval, cpu_bound, rss_bound);
  if (settings.selftest)
    size += format_message("selftest: ok (%d samples plotted)\n", settings.count).size();
  text.reserve(size);
}

ProgressFigures progress_after(const RecordingSettings& settings, const Samples& samples) {
  const int last = samples.taken - 1;
  ProgressFigures figures;
  figures.sample = samples.taken;
  figures.total = settings.count;
  figures.cpu_percent = samples.cpu[last];
  figures.rss_mb = samples.rss_mb[last];
  figures.seconds_left = (settings.count - samples.taken) * settings.interval;
  figures.cpu = samples.cpu.data();
  figures.cpu_count = samples.taken;
  return figures;
}

// Samples until the count is reached, the process is gone, the started command has ended or a
// stop signal came; one line per sample goes to `text`. The process's two /proc files are opened
// once, after the command was started, and read anew for every sample; a process that cannot be
// opened gives no sample. With `settings.live_progress` the progress line follows each sample
// and is erased before this returns, whatever ended the sampling (before a started command is
// stopped, which may take seconds). A started command is reaped on return.
Samples sample_process(const RecordingSettings& settings, const Target& target,
                       long ticks_per_second, std::string& text) {
  Samples samples;
  bool child_reaped = false;
  ProcessSampleReader reader;
  ProgressLine progress;  // writes nothing unless begun
  if (settings.count > 0 && reader.open(target.pid)) {
    samples.cpu.assign(settings.count, 0.0);
    samples.rss_mb.assign(settings.count, 0.0);
    if (settings.live_progress) {
      progress.begin(STDERR_FILENO, false);
      set_erasable_progress_line(&progress);
    }
    const timespec pause = sleep_span(settings.interval);
    uint64_t previous_ticks = 0;
    for (int j = 0; j < settings.count; ++j) {
      ProcessSample sample;
      if (!reader.read(sample)) break;
      double cpu_percent = 0.0;
      if (samples.taken > 0)
        cpu_percent = static_cast<double>(sample.cpu_ticks - previous_ticks) * 100.0 /
                      static_cast<double>(ticks_per_second) / settings.interval;
      samples.cpu[j] = cpu_percent;
      samples.rss_mb[j] = sample.rss_kb / 1024.0;
      ++samples.taken;
      append_sample_line(text, j + 1, cpu_percent, samples.rss_mb[j]);
      progress.update(progress_after(settings, samples));
      if (j == settings.count - 1) break;
      if (wait_unless_stopped(pause)) break;
      if (target.child != 0 && shell_command_ended(target.child)) {
        child_reaped = true;
        break;
      }
      previous_ticks = sample.cpu_ticks;
    }
  }
  progress.clear();
  set_erasable_progress_line(nullptr);
  reader.close();
  if (target.child != 0 && !child_reaped) stop_shell_command(target.child);
  if (target.child != 0) set_stoppable_child(0);
  return samples;
}

}  // namespace

RunResult run_recorder(const std::vector<std::string>& args) {
  std::vector<std::string> work = args;
  RunResult result;
  int verbosity = 0;
  if (parse_console_options(work, result, verbosity)) return result;
  if (work.empty()) return need_pid(std::move(result));

  RecordingSettings settings;
  if (!parse_recorder_options(work, settings, result)) return result;
  // Before anything is started: a file that cannot be written must not cost the recording.
  std::optional<SaveTarget> save;
  if (settings.save_path) {
    std::string refusal;
    save.emplace();
    if (!check_save_target(*settings.save_path, *save, refusal)) {
      result.lines.push_back(refusal);
      result.exit_code = 2;
      return result;
    }
  }
  settings.live_progress = live_progress_wanted(verbosity < 0) && !settings.selftest;
  Target target;
  if (!choose_process(settings, target, result)) return result;
  long ticks_per_second = sysconf(_SC_CLK_TCK);
  if (ticks_per_second <= 0) ticks_per_second = 100;
  reserve_report_text(settings, target, ticks_per_second, result.text);
  Samples samples = sample_process(settings, target, ticks_per_second, result.text);

  if (samples.taken == 0) {
    result.lines.push_back(format_message("sparkrec: no samples (process %d gone?)", target.pid));
    result.exit_code = 1;
    return result;
  }
  append_report(result.text, target.pid, samples.taken, settings.interval, samples.cpu.data(),
                samples.rss_mb.data());
  if (settings.selftest)
    result.text += format_message("selftest: ok (%d samples plotted)\n", samples.taken);
  return result;
}
