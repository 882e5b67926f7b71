// How a run goes: the console pre-pass (help, version, window options, the console log), then
// the recorder's own options, the choice of process, and the sampling loop, each a step of its
// own below. A command started here is always reaped before the run returns.
#include "run/recorder.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "frame/format_message.h"
#include "frame/option_text.h"
#include "recorder/command_tree.h"
#include "recorder/process_sample.h"
#include "recorder/progress_line.h"
#include "recorder/report.h"
#include "recorder/sample_clock.h"
#include "recorder/shell_command.h"
#include "recorder/stop_signals.h"
#include "recorder/target_reader.h"
#include "run/console_options.h"
#include "run/live_progress.h"
#include "saved/save_target.h"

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

// The process being sampled: the pid given, this program for the selftest, or the shell of a
// command this run started, whose whole tree is then measured.
struct Target {
  int pid = 0;
  bool command = false;
  ShellCommand shell;
};

// Ends what the run started whichever way the run ends, an exception included: nothing of the
// command's tree outlives the run, but a member that refused to be stopped, which is named.
struct CommandTreeGuard {
  Target& target;
  RunResult& result;
  ~CommandTreeGuard() {
    if (!target.command) return;
    const std::vector<std::string> refused = stop_command_tree(shell_command_grace_seconds);
    close_shell_command(target.shell);
    for (const std::string& line : refused) result.lines.push_back(line);
    if (!refused.empty()) result.exit_code = 1;
  }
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

// Both the series and the report's text for the whole sample count, before anything is started;
// false when the memory is not there.
bool allocate_recording(const RecordingSettings& settings, long ticks_per_second,
                        Recording& recording, std::string& text);

// The selftest samples this process, a command is started, else the pid must be given. The
// bound on the sample count comes after the need-pid check, and the memory for the samples is
// taken before anything is started. False when the run ends here, with `result` saying why.
bool choose_process(RecordingSettings& settings, Target& target, Recording& recording,
                    long ticks_per_second, RunResult& result) {
  if (settings.selftest) {
    target.pid = getpid();
    settings.count = 3;
    settings.interval = 0.1;
  } else if (!settings.command && settings.pid == 0) {
    result = need_pid(std::move(result));
    return false;
  } else if (settings.count > max_sample_count) {
    result.lines.push_back(format_message("sparkrec: --samples %s is too large (at most %d)",
                                          settings.count_text.c_str(), max_sample_count));
    result.exit_code = 2;
    return false;
  }
  if (!allocate_recording(settings, ticks_per_second, recording, result.text)) {
    result.lines.push_back(format_message("sparkrec: not enough memory for %s samples",
                                          settings.count_text.c_str()));
    result.exit_code = 1;
    return false;
  }
  recording.interval = settings.interval;
  recording.command = settings.command;
  if (settings.selftest) {
    recording.pid = target.pid;
    return true;
  }
  if (!settings.command) {
    target.pid = settings.pid;
    recording.pid = target.pid;
    return true;
  }
  begin_command_tree();
  if (!start_shell_command(*settings.command, target.shell)) {
    end_command_tree();
    result.lines.push_back(format_message("sparkrec: fork: %s", std::strerror(errno)));
    result.exit_code = 1;
    return false;
  }
  target.command = true;
  target.pid = target.shell.pid;
  recording.pid = target.pid;
  recording.end.kind = CommandEnd::StillRunning;
  return true;
}

// What the figures of a run can reach, to reserve its text for: a process holds at most the
// machine's memory, and gains at most all processors' time between two samples, which are at
// most the interval and a second (a late wake-up) apart, give or take a clock tick. Reserving
// more than gets written costs address space only, since pages never written are not resident;
// a figure beyond its bound (a wake-up later still, an interval far shorter than a sample
// takes) only makes the text grow as it would have without the reservation.
void reserve_report_text(const RecordingSettings& settings, long ticks_per_second,
                         std::string& text) {
  if (settings.count <= 0) return;
  // The pid is not known before a command starts; the widest one the kernel hands out.
  constexpr int largest_pid = 4194304;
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
                report_size(largest_pid, settings.count, settings.interval, cpu_bound, rss_bound);
  if (settings.selftest)
    size += format_message("selftest: ok (%d samples plotted)\n", settings.count).size();
  text.reserve(size);
}

bool allocate_recording(const RecordingSettings& settings, long ticks_per_second,
                        Recording& recording, std::string& text) {
  const size_t count = settings.count > 0 ? static_cast<size_t>(settings.count) : 0;
  try {
    recording.cpu.assign(count, 0.0);
    recording.rss_mb.assign(count, 0.0);
    recording.rss_kb.assign(count, 0);
    recording.elapsed_s.assign(count, 0.0);
    recording.processes.assign(count, 0);
    reserve_report_text(settings, ticks_per_second, text);
  } catch (const std::bad_alloc&) {
    recording = Recording{};
    std::string().swap(text);
    return false;
  }
  return true;
}

ProgressFigures progress_after(const RecordingSettings& settings, const Recording& recording) {
  const int last = recording.taken - 1;
  ProgressFigures figures;
  figures.sample = recording.taken;
  figures.total = settings.count;
  figures.cpu_percent = recording.cpu[last];
  figures.rss_mb = recording.rss_mb[last];
  figures.seconds_left = (settings.count - recording.taken) * settings.interval;
  figures.cpu = recording.cpu.data();
  figures.cpu_count = recording.taken;
  return figures;
}

// Waits for the next sample's time. False when sampling is to end: a stop signal, the command's
// end, or the caller's hooks said so.
bool wait_for_next_sample(SampleClock& clock, Target& target, const RecordingHooks& hooks) {
  const int caller_fd = hooks.on_readable ? hooks.wake_fd : -1;
  for (;;) {
    switch (clock.wait(target.command ? target.shell.end_fd : -1, caller_fd)) {
      case SampleClock::Due:
        clock.advance();
        // Checked here too: a kernel without pidfds, or an end at the very deadline.
        return !(target.command && shell_command_ended(target.shell));
      case SampleClock::Readable:
        if (!hooks.on_readable()) return false;
        continue;
      case SampleClock::CommandEnded:
        shell_command_ended(target.shell);
        return false;
      case SampleClock::Stopped:
        return false;
    }
  }
}

// Samples until the count is reached, the process is gone, the started command has ended, a stop
// signal came or the caller's hooks stopped it; one line per sample goes to `text`. The CPU
// figure divides the time the process gained by the time that really passed between the two
// reads on the monotonic clock, so a late wake-up gives no impossible figure. With
// `settings.live_progress` the progress line follows each sample and is erased before this
// returns, whatever ended the sampling.
void sample_target(const RecordingSettings& settings, Target& target, const RecordingHooks& hooks,
                   Recording& recording, std::string& text) {
  TargetReader reader;
  ProgressLine progress;  // writes nothing unless begun
  if (settings.count > 0 &&
      reader.open(target.pid, target.command ? &target.shell : nullptr, settings.interval)) {
    if (settings.live_progress) {
      progress.begin(STDERR_FILENO, false);
      set_erasable_progress_line(&progress);
    }
    SampleClock clock;
    for (int j = 0; j < settings.count; ++j) {
      if (j == 0) clock.begin(settings.interval);
      TargetSample sample;
      if (!reader.read(sample)) break;
      const double time = sample.time_s;
      const long rss_kb = sample.rss_kb;
      const int processes = sample.processes;
      const double cpu_percent = sample.cpu_percent();
      if (recording.taken == 0) clock_gettime(CLOCK_REALTIME, &recording.started);
      recording.cpu[j] = cpu_percent;
      recording.rss_kb[j] = rss_kb;
      recording.rss_mb[j] = static_cast<double>(rss_kb) / 1024.0;
      recording.elapsed_s[j] = time;
      recording.processes[j] = processes;
      ++recording.taken;
      append_sample_line(text, j + 1, cpu_percent, recording.rss_mb[j]);
      progress.update(progress_after(settings, recording));
      if (hooks.after_sample && !hooks.after_sample(recording, text)) break;
      if (j == settings.count - 1) break;
      if (!wait_for_next_sample(clock, target, hooks)) break;
    }
  }
  reader.store_names(recording);
  progress.clear();
  set_erasable_progress_line(nullptr);
  if (target.command) {
    // How the command stood when sampling ended, before its tree is stopped.
    if (!shell_command_ended(target.shell)) target.shell.end.kind = CommandEnd::StillRunning;
    recording.end = target.shell.end;
  }
}

}  // namespace

RunResult run_recorder(const std::vector<std::string>& args, const RecordingHooks& hooks) {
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
  long ticks_per_second = sysconf(_SC_CLK_TCK);
  if (ticks_per_second <= 0) ticks_per_second = 100;
  Target target;
  Recording recording;
  if (!choose_process(settings, target, recording, ticks_per_second, result)) return result;
  {
    CommandTreeGuard guard{target, result};
    try {
      sample_target(settings, target, hooks, recording, result.text);
    } catch (const std::bad_alloc&) {
      result.lines.push_back(format_message("sparkrec: out of memory after %d samples",
                                            recording.taken));
      result.exit_code = 1;
      return result;
    }
  }
  if (hooks.finished) hooks.finished(recording);

  if (recording.taken == 0) {
    result.lines.push_back(format_message("sparkrec: no samples (process %d gone?)", target.pid));
    result.exit_code = 1;
    return result;
  }
  append_report(result.text, target.pid, recording.taken, settings.interval, recording.cpu.data(),
                recording.rss_mb.data());
  if (settings.selftest)
    result.text += format_message("selftest: ok (%d samples plotted)\n", recording.taken);
  // Also after a stop signal: the samples taken so far are what the user wanted kept.
  if (save) {
    std::string failure;
    if (!save_recording(*save, recording, failure)) {
      result.lines.push_back(failure);
      result.exit_code = 1;
    }
  }
  return result;
}
