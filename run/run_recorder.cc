// How a run goes: the console pre-pass (help, version, window options, the console log), then
// the recorder's own options, the choice of process, and the sampling loop, each a step of its
// own below. A command started here is always reaped before the run returns.
#include "run/run_recorder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "frame/format_message.h"
#include "frame/option_text.h"
#include "recorder/by_process_table.h"
#include "recorder/command_start.h"
#include "recorder/command_summary.h"
#include "recorder/command_tree.h"
#include "recorder/cpu_carry.h"
#include "recorder/fitted_rows.h"
#include "recorder/given_pid.h"
#include "recorder/process_sample.h"
#include "recorder/progress_line.h"
#include "recorder/recording_points.h"
#include "recorder/report.h"
#include "recorder/sample_clock.h"
#include "recorder/shell_command.h"
#include "recorder/stop_signals.h"
#include "recorder/target_reader.h"
#include "run/console_options.h"
#include "run/live_progress.h"
#include "run/live_push.h"
#include "run/pushgateway.h"
#include "run/recorder_usage.h"
#include "saved/prom_text.h"
#include "saved/save_recording.h"
#include "saved/save_target.h"
#include "saved/saved_recording.h"

static RunResult need_pid(RunResult result) {
  result.lines.push_back("sparkrec: need --pid PID or --cmd COMMAND");
  append_recorder_usage(result.text);
  result.exit_code = 2;
  return result;
}

namespace {

// The most samples to take: 0 for no bound (until the process ends), -1 for none at all.
long long sample_limit(const RecordingSettings& settings) {
  if (settings.until_exit && !settings.count_given) return 0;
  return settings.count > 0 ? settings.count : -1;
}

bool sampling_wanted(const RecordingSettings& settings) { return sample_limit(settings) >= 0; }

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
// value, or with the invalid-value line at a --pid or --samples that is no whole number.
// An --interval's value was read by the console pass: every --interval left in the list is
// one of the pairs it took, so the last of them is the period `sample_interval` holds.
bool parse_recorder_options(const std::vector<std::string>& work,
                            const std::optional<double>& sample_interval,
                            RecordingSettings& settings, RunResult& result) {
  for (size_t i = 0; i < work.size(); ++i) {
    const std::string& token = work[i];
    if (token == "--selftest") {
      settings.selftest = true;
      continue;
    }
    if (token == "--until-exit") {
      settings.until_exit = true;
      continue;
    }
    if (token == "--by-process") {
      settings.by_process = true;
      continue;
    }
    bool takes_value = token == "--pid" || token == "--cmd" || token == "--interval" ||
                       token == "--samples" || token == "--save" || token == "--push" ||
                       token == "--push-every" || token == "--push-timeout";
    if (!takes_value || i + 1 == work.size()) {
      result.lines.push_back(format_message("sparkrec: unknown option %s", token.c_str()));
      result.exit_code = 2;
      return false;
    }
    const std::string& value = work[++i];
    if (token == "--pid" || token == "--samples") {
      // A mistyped number must not record another process, or another count, than was meant.
      int number = 0;
      if (!parse_whole_int(value, number)) {
        result.lines.push_back(format_message("sparkrec: invalid value for %s: %s", token.c_str(),
                                              quotable(value).c_str()));
        result.exit_code = 2;
        return false;
      }
      if (token == "--pid") {
        settings.pid = number;
      } else {
        settings.count = number;
        settings.count_text = value;
        settings.count_given = true;
      }
    } else if (token == "--cmd") {
      settings.command = value;
    } else if (token == "--save") {
      settings.save_paths.push_back(value);
    } else if (token == "--push") {
      settings.push_url = value;
    } else if (token == "--push-every") {
      settings.push_every_text = value;
    } else if (token == "--push-timeout") {
      settings.push_timeout_text = value;
    } else if (token == "--interval" && sample_interval) {
      settings.interval = *sample_interval;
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
    settings.count = selftest_sample_count;
    settings.count_given = true;
    settings.until_exit = false;
    settings.interval = selftest_sample_interval;
  } else if (!settings.command && settings.pid == 0) {
    result = need_pid(std::move(result));
    return false;
  } else if (settings.count > max_sample_count && !settings.until_exit) {
    // With --until-exit the points merge as they reach their bound, so any count is an upper
    // bound only; without it a count is what the recording is sized for.
    result.lines.push_back(format_message("sparkrec: --samples %s is too large (at most %d)",
                                          quotable(settings.count_text).c_str(), max_sample_count));
    result.exit_code = 2;
    return false;
  }
  if (!allocate_recording(settings, ticks_per_second, recording, result.text)) {
    result.lines.push_back(format_message("sparkrec: not enough memory for %s samples",
                                          quotable(settings.count_text).c_str()));
    result.exit_code = 1;
    return false;
  }
  recording.interval = settings.interval;
  recording.command = settings.command;
  recording.sample_limit = std::max(0LL, sample_limit(settings));
  recording.until_exit = settings.until_exit;
  if (settings.selftest) {
    recording.pid = target.pid;
    return true;
  }
  if (!settings.command) {
    target.pid = settings.pid;
    recording.pid = target.pid;
    std::string refusal;
    if (check_given_pid(target.pid, refusal)) return true;
    result.lines.push_back(refusal);
    result.exit_code = 1;
    return false;
  }
  switch (start_command_in_tree(*settings.command, target.shell)) {
    case CommandStart::Started:
      break;
    case CommandStart::Refused:
      result.lines.push_back(command_refused_line);
      result.exit_code = 1;
      return false;
    case CommandStart::ForkFailed:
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
void reserve_report_text(const RecordingSettings& settings, int count, long ticks_per_second,
                         std::string& text) {
  if (count <= 0) return;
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

  size_t size = text.size() + sample_lines_size(count, cpu_bound, rss_bound) +
                report_size(largest_pid, count, settings.interval, cpu_bound, rss_bound);
  if (settings.selftest)
    size += format_message("selftest: ok (%d samples plotted)\n", count).size();
  text.reserve(size);
}

// A recording with a bound is sized for it (or for the points it can keep, if fewer); one
// without grows as it goes.
bool allocate_recording(const RecordingSettings& settings, long ticks_per_second,
                        Recording& recording, std::string& text) {
  const long long limit = sample_limit(settings);
  const int count =
      limit > 0 ? static_cast<int>(std::min<long long>(limit, recording_point_limit())) : 0;
  try {
    reserve_points(recording, static_cast<size_t>(count));
    reserve_report_text(settings, count, ticks_per_second, text);
  } catch (const std::bad_alloc&) {
    recording = Recording{};
    std::string().swap(text);
    return false;
  }
  return true;
}

// The latest sample's own figures; the sparkline from the points.
ProgressFigures progress_after(const Recording& recording, const TakenSample& latest) {
  ProgressFigures figures;
  figures.sample = recording.sample_count;
  figures.total = recording.sample_limit;
  figures.cpu_percent = latest.cpu_percent;
  figures.rss_mb = static_cast<double>(latest.rss_kb) / 1024.0;
  figures.seconds_left =
      static_cast<double>(recording.sample_limit - recording.sample_count) * recording.interval;
  figures.cpu = recording.cpu.data();
  figures.cpu_count = recording.point_count;
  figures.until_exit = recording.until_exit;
  figures.seconds_elapsed = latest.elapsed_s;
  return figures;
}

// Lets go of all but the figures the sample lines show: a long recording's lines then take the
// place of its other series instead of coming on top of them.
void keep_only_line_figures(Recording& recording) {
  std::vector<long>().swap(recording.rss_kb);
  std::vector<double>().swap(recording.elapsed_s);
  std::vector<int>().swap(recording.processes);
  std::vector<double>().swap(recording.cpu_span_s);
}

// One sample line per point, numbered by the first sample each stands for, then `report`: the
// text grows once, to its exact size, since a long recording's lines are tens of megabytes
// that a doubling string would copy.
void append_point_lines(const Recording& recording, const std::string& report, std::string& text) {
  size_t size = text.size() + report.size();
  for (int i = 0; i < recording.point_count; ++i)
    size +=
        sample_line_size(point_first_sample(recording, i), recording.cpu[i], recording.rss_mb[i]);
  text.reserve(size);
  for (int i = 0; i < recording.point_count; ++i)
    append_sample_line(text, point_first_sample(recording, i), recording.cpu[i],
                       recording.rss_mb[i]);
  text += report;
}

enum class NextSample { Due, AtCommandEnd, None };

// Waits for the next sample's time, or for the end of the started command, whose last piece is
// then sampled at once. None when sampling is to end: a stop signal, or the caller's hooks said
// so.
NextSample wait_for_next_sample(SampleClock& clock, Target& target, const RecordingHooks& hooks) {
  const int caller_fd = hooks.on_readable ? hooks.wake_fd : -1;
  for (;;) {
    switch (clock.wait(target.command ? target.shell.end_fd : -1, caller_fd)) {
      case SampleClock::Due:
        clock.advance();
        // Checked here too: a kernel without pidfds, or an end at the very deadline.
        return target.command && shell_command_ended(target.shell) ? NextSample::AtCommandEnd
                                                                   : NextSample::Due;
      case SampleClock::Readable:
        if (!hooks.on_readable()) return NextSample::None;
        continue;
      case SampleClock::CommandEnded:
        shell_command_ended(target.shell);
        return NextSample::AtCommandEnd;
      case SampleClock::Stopped:
      case SampleClock::OutputClosed:  // the report's write then ends the run as EPIPE does
        return NextSample::None;
    }
  }
}

// Samples until the count is reached, the process is gone, the started command has ended, a stop
// signal came or the caller's hooks stopped it. For a caller that looks at the text between
// samples, one line per sample goes to `text` as long as every point is one sample; otherwise,
// and once the points have merged, the lines are made from the points at the end. The CPU figure
// divides the time the process gained by the time that really passed between the two reads on the
// monotonic clock, so a late wake-up gives no impossible figure. A command that ends between two
// samples gets one sample more at its end, so that the last piece of its work is counted. With
// `live_progress` the progress line follows each sample and is erased before this returns,
// whatever ended the sampling.
void sample_target(const RecordingSettings& settings, bool live_progress, Target& target,
                   const RecordingHooks& hooks, LivePush* live, Recording& recording,
                   std::string& text) {
  TargetReader reader;
  ProgressLine progress;  // writes nothing unless begun
  const long long limit = sample_limit(settings);
  const int point_limit = recording_point_limit();
  const size_t lines_from = text.size();
  const bool lines_as_they_come = static_cast<bool>(hooks.after_sample);
  if (sampling_wanted(settings) &&
      reader.open(target.pid, target.command ? &target.shell : nullptr, settings.interval)) {
    if (live_progress) progress.begin(STDERR_FILENO, false);
    SampleClock clock;
    CpuCarry carry;
    long previous_rss_kb = 0;
    int previous_processes = 0;
    bool at_command_end = false;
    LiveFigures live_figures;
    size_t last_line_from = text.size();
    clock.begin(settings.interval);
    for (;;) {
      TargetSample read;
      // At the command's end the shell's share comes from wait4, and the figure stands even when
      // nothing of the tree is left.
      if (!reader.read(read, at_command_end)) break;
      // A shell read after its end (a zombie, with nothing left in memory): this is the sample
      // at its end, whose work was all in the reading.
      if (!at_command_end && recording.sample_count > 0 && read.command_ended &&
          shell_command_ended(target.shell))
        at_command_end = true;
      // A read that found no memory (only zombies, or nothing of the tree left) is no figure:
      // the RSS and size last read stand, not a drop that never was.
      if ((at_command_end || read.rss_kb == 0) && previous_processes > 0) {
        read.rss_kb = previous_rss_kb;
        read.processes = previous_processes;
      }
      TakenSample sample;
      sample.elapsed_s = read.time_s;
      sample.rss_kb = read.rss_kb;
      sample.processes = read.processes;
      sample.cpu_bound = 100.0 * read.cpus;
      if (recording.sample_count > 0) {
        const double published = carry.publish(read.cpu_s, read.span_s, read.cpus);
        sample.cpu_percent = read.span_s > 0 ? published * 100.0 / read.span_s : 0.0;
        sample.cpu_span_s = read.span_s;
      }
      if (recording.sample_count == 0) clock_gettime(CLOCK_REALTIME, &recording.started);
      // A last piece much shorter than the interval is no sample of its own: over a sliver, the
      // little CPU time it holds would read as a spike.
      if (at_command_end && recording.sample_count > 1 && read.span_s < settings.interval / 2) {
        fold_into_last_point(recording, sample);
        if (lines_as_they_come && recording.samples_per_point == 1) {
          text.resize(last_line_from);
          append_sample_line(text, recording.sample_count, recording.cpu.back(),
                             recording.rss_mb.back());
        }
      } else {
        if (add_sample(recording, sample, point_limit) && lines_as_they_come) {
          // Points stand for several samples now: the lines are made from them at the end.
          text.resize(lines_from);
          text.shrink_to_fit();
        }
        last_line_from = text.size();
        if (lines_as_they_come && recording.samples_per_point == 1)
          append_sample_line(text, recording.sample_count, sample.cpu_percent,
                             recording.rss_mb.back());
      }
      progress.update(progress_after(recording, sample));
      if (live != nullptr) {
        live_figures.cpu_percent = sample.cpu_percent;
        live_figures.rss_kb = sample.rss_kb;
        live_figures.samples = recording.sample_count;
        live_figures.cpu_seconds += sample.cpu_percent / 100.0 * sample.cpu_span_s;
        live->update(live_figures);
      }
      if (hooks.after_sample && !hooks.after_sample(recording, text)) break;
      if (at_command_end || (limit > 0 && recording.sample_count >= limit)) break;
      const NextSample next = wait_for_next_sample(clock, target, hooks);
      if (next == NextSample::None) break;
      at_command_end = next == NextSample::AtCommandEnd;
      previous_rss_kb = read.rss_kb;
      previous_processes = read.processes;
    }
    // What was still carried goes into the samples before, where their threads had room.
    // Lines shown as they came stand for the figures before the spread: made again from them.
    if (carry.carried_s > 0 && spread_into_points(recording, carry.carried_s) < carry.carried_s &&
        lines_as_they_come && recording.samples_per_point == 1) {
      text.resize(lines_from);
      append_point_lines(recording, std::string(), text);
    }
    recording.ended_s = reader.elapsed();
  }
  reader.store_names(recording);
  progress.clear();
  if (target.command) {
    // How the command stood when sampling ended, before its tree is stopped.
    if (!shell_command_ended(target.shell)) target.shell.end.kind = CommandEnd::StillRunning;
    recording.end = target.shell.end;
    recording.reaped_largest_rss_kb = reader.reaped_largest_rss_kb();
    // A command over before any of it was read in memory (a zombie at once): its rows take the
    // kernel's figure of its peak, not a 0 that no read gave.
    const long kernel_kb = std::max(recording.reaped_largest_rss_kb, reader.shell_peak_rss_kb());
    if (fill_unread_rss(recording, kernel_kb) && lines_as_they_come &&
        recording.samples_per_point == 1) {
      text.resize(lines_from);
      append_point_lines(recording, std::string(), text);
    }
  }
}

// --push and its periods, checked before anything starts as --save is: false with the usage
// error in `result`.
bool check_push_settings(RecordingSettings& settings, RunResult& result) {
  const auto refuse = [&](std::string line) {
    result.lines.push_back(std::move(line));
    result.exit_code = 2;
    return false;
  };
  struct Period {
    const char* option;
    const std::optional<std::string>& text;
    double& seconds;
  };
  for (const Period& period :
       {Period{"--push-every", settings.push_every_text, settings.push_every},
        Period{"--push-timeout", settings.push_timeout_text, settings.push_timeout}}) {
    if (!period.text) continue;
    if (!settings.push_url)
      return refuse(format_message("sparkrec: %s needs --push URL", period.option));
    if (!parse_seconds(*period.text, period.seconds))
      return refuse(format_message("sparkrec: invalid %s '%s' (want seconds > 0)", period.option,
                                   quotable(*period.text).c_str()));
  }
  std::string reason;
  if (settings.push_url && !check_push_url(*settings.push_url, reason))
    return refuse(format_message("sparkrec: cannot push to %s: %s",
                                 quotable(*settings.push_url).c_str(), reason.c_str()));
  return true;
}

// The push at the end: the whole recording, replacing the live figures in the gateway's group.
// A failure, or one of the live pushes', is one line naming the URL; only the final push's own
// failure makes the run's exit code 1, as a failed save does, since the gateway holds the
// recording once it went through.
void push_recording(const RecordingSettings& settings, const Recording& recording,
                    const LivePush& live, RunResult& result) {
  const std::string& url = *settings.push_url;
  std::string body, reason;
  bool abandoned = false;
  bool pushed = prom_text([&](FILE* out) { write_saved_prom(recording, out); }, body);
  if (!pushed)
    reason = "out of memory";
  else
    pushed = push_metrics(url, body, settings.push_timeout, nullptr, abandoned, reason);
  if (!pushed) {
    result.lines.push_back(push_failure_line(url, reason));
    result.exit_code = 1;
  } else if (live.failures > 0) {
    result.lines.push_back(push_failure_line(
        url, format_message("%s (%d of %d live pushes failed; the final push went through)",
                            live.first_failure.c_str(), live.failures, live.pushes)));
  } else if (!live.first_failure.empty()) {
    result.lines.push_back(push_failure_line(url, live.first_failure));
  }
}

// The header and the rows. With --until-exit a recording may be of any length: its rows are
// fitted to the width of standard output's terminal (80 columns elsewhere), each glyph an equal
// span of samples; a bounded count draws one glyph per sample, as asked. To the command's end,
// samples x interval can be far off the time really recorded: the header gives the real span.
std::string report_text(const Recording& recording, const RecordingHooks& hooks) {
  std::string report;
  if (!recording.until_exit) {
    append_report(report, recording.pid, recording.sample_count, recording.point_count,
                  recording.interval, recording.cpu.data(), recording.rss_mb.data());
    return report;
  }
  int columns = hooks.report_columns >= 0 ? hooks.report_columns : terminal_columns(STDOUT_FILENO);
  if (columns <= 0) columns = 80;
  const auto highest = [&](const std::vector<double>& series) {
    double maximum = 0;
    for (int i = 0; i < recording.point_count; ++i) maximum = std::max(maximum, series[i]);
    return maximum;
  };
  // A span's mean is never above the points' maximum, so their widths bound the rows' ends.
  const FittedRows rows = fit_rows(
      recording, sparkline_room(columns, highest(recording.cpu), highest(recording.rss_mb)));
  append_report(report, recording.pid, recording.sample_count, static_cast<int>(rows.cpu.size()),
                recording.interval, rows.cpu.data(), rows.rss_mb.data(), rows.samples_per_glyph,
                recording.last_sample_s);
  return report;
}

// What a wrapper ends with for the command: its status, 128 + the signal that ended it, or, as
// timeout(1) does, 124 when the sample count ended the recording first.
int wrapper_status(const CommandEnd& end) {
  switch (end.kind) {
    case CommandEnd::Exited:
      return end.code;
    case CommandEnd::Signalled:
      return 128 + end.code;
    case CommandEnd::StillRunning:
    case CommandEnd::NotStarted:
      break;
  }
  return 124;
}

// The run once its settings are known; `result` holds what the console pass said.
RunResult record(RecordingSettings settings, const RecordingHooks& hooks, RunResult result) {
  // Before anything is started: a file that cannot be written must not cost the recording.
  std::vector<SaveTarget> saves(settings.save_paths.size());
  for (size_t i = 0; i < saves.size(); ++i) {
    std::string refusal;
    if (!check_save_target(settings.save_paths[i], saves[i], refusal)) {
      result.lines.push_back(refusal);
      result.exit_code = 2;
      return result;
    }
  }
  if (!check_push_settings(settings, result)) return result;
  const bool live_progress = live_progress_wanted(settings.quiet) && !settings.selftest;
  long ticks_per_second = sysconf(_SC_CLK_TCK);
  if (ticks_per_second <= 0) ticks_per_second = 100;
  Target target;
  Recording recording;
  if (!choose_process(settings, target, recording, ticks_per_second, result)) return result;
  LivePush live;
  {
    CommandTreeGuard guard{target, result};
    try {
      if (settings.push_url && settings.until_exit)
        live.start(*settings.push_url, settings.push_every, settings.push_timeout,
                   settings.command);
      sample_target(settings, live_progress, target, hooks, live.running() ? &live : nullptr,
                    recording, result.text);
      live.stop();
    } catch (const std::bad_alloc&) {
      result.lines.push_back(
          format_message("sparkrec: out of memory after %d samples", recording.point_count));
      result.exit_code = 1;
      return result;
    }
  }
  if (hooks.finished) hooks.finished(recording);

  if (recording.point_count == 0) {
    result.lines.push_back(format_message("sparkrec: no samples (process %d gone?)", target.pid));
    result.exit_code = 1;
    return result;
  }
  std::string report = report_text(recording, hooks);
  if (settings.selftest)
    report += format_message("selftest: ok (%d samples plotted)\n", recording.point_count);
  if (settings.by_process)
    for (std::string& line : by_process_table(recording)) result.lines.push_back(std::move(line));
  if (target.command) {
    // How the command ended, as time(1) says it; on standard error, so a script's output stays.
    // On standard error's terminal it takes as many lines as its width needs; a caller's own
    // width only shortens its command, the line staying one.
    if (!quiet_wanted(settings.quiet)) {
      if (hooks.summary_columns >= 0) {
        result.lines.push_back(command_summary_line(recording, hooks.summary_columns));
      } else {
        for (std::string& line : command_summary_lines(recording, terminal_columns(STDERR_FILENO)))
          result.lines.push_back(std::move(line));
      }
    }
    if (settings.until_exit) result.command_status = wrapper_status(recording.end);
  }
  // Also after a stop signal: the samples taken so far are what the user wanted kept. Each file
  // on its own: one that fails costs only itself.
  for (const SaveTarget& save : saves) {
    std::string failure;
    if (!save_recording(save, recording, failure)) {
      result.lines.push_back(failure);
      result.exit_code = 1;
    }
  }
  if (settings.push_url) push_recording(settings, recording, live, result);
  // Last, since it lets go of the figures that only the steps above needed.
  try {
    if (recording.samples_per_point > 1 || !hooks.after_sample) {
      keep_only_line_figures(recording);
      append_point_lines(recording, report, result.text);
    } else {
      result.text += report;
    }
  } catch (const std::bad_alloc&) {
    std::string().swap(result.text);
    result.lines.push_back(
        format_message("sparkrec: out of memory after %lld samples", recording.sample_count));
    result.exit_code = 1;
  }
  return result;
}

}  // namespace

RunResult run_recording(const RecordingSettings& settings, const RecordingHooks& hooks) {
  return record(settings, hooks, RunResult());
}

bool read_recorder_arguments(const std::vector<std::string>& args, RecordingSettings& settings,
                             RunResult& result) {
  std::vector<std::string> work = args;
  ConsolePass pass;
  if (parse_console_options(work, result, pass)) return false;
  if (work.empty()) {
    result = need_pid(std::move(result));
    return false;
  }
  if (!parse_recorder_options(work, pass.sample_interval, settings, result)) return false;
  settings.quiet = pass.verbosity < 0;
  return true;
}

RunResult run_recorder(const std::vector<std::string>& args, const RecordingHooks& hooks) {
  RecordingSettings settings;
  RunResult result;
  if (!read_recorder_arguments(args, settings, result)) return result;
  return record(std::move(settings), hooks, std::move(result));
}
