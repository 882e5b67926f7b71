// How a run goes: the console pre-pass (help, version, window options, the console log), then
// the recorder's own options, the choice of process, and the sampling loop. A command started
// here is always reaped before the run returns.
#include "recorder/recorder.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "frame/console_options.h"
#include "recorder/format_message.h"
#include "recorder/process_sample.h"
#include "recorder/report.h"
#include "recorder/shell_command.h"
#include "recorder/sleep_span.h"

void append_recorder_usage(std::string& text) {
  text += "sparkrec - record one process's CPU/mem over time and plot it\n";
  text += "Usage: sparkrec --pid PID [--interval SEC] [--samples N]\n";
  text += "       sparkrec --cmd \"COMMAND\" [--interval SEC]\n";
  text += "  --interval SEC  sample period (default 0.5)\n";
  text += "  --samples N     max samples (default 20)\n";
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

RunResult run_recorder(const std::vector<std::string>& args) {
  std::vector<std::string> work = args;
  RunResult result;
  if (parse_console_options(work, result)) return result;
  if (work.empty()) return need_pid(result);

  int pid = 0;
  std::optional<std::string> command;
  double interval = 0.5;
  int count = 20;
  const char* count_text = "20";
  bool selftest = false;
  for (size_t i = 0; i < work.size(); ++i) {
    const std::string& token = work[i];
    bool takes_value =
        token == "--pid" || token == "--cmd" || token == "--interval" || token == "--samples";
    if (token == "--selftest") {
      selftest = true;
      continue;
    }
    if (!takes_value || i + 1 == work.size()) {
      result.lines.push_back(format_message("sparkrec: unknown option %s", token.c_str()));
      result.exit_code = 2;
      return result;
    }
    const std::string& value = work[++i];
    if (token == "--pid") {
      pid = to_int(value.c_str());
    } else if (token == "--cmd") {
      command = value;
    } else if (token == "--interval") {
      interval = std::atof(value.c_str());
    } else {
      count = to_int(value.c_str());
      count_text = value.c_str();
    }
  }

  pid_t child = 0;
  if (selftest) {
    pid = getpid();
    count = 3;
    interval = 0.1;
  } else if (count > max_sample_count) {
    // Refused before anything is started or allocated.
    result.lines.push_back(format_message("sparkrec: --samples %s is too large (at most %d)",
                                          count_text, max_sample_count));
    result.exit_code = 2;
    return result;
  } else if (command) {
    child = start_shell_command(*command);
    if (child < 0) {
      result.lines.push_back(format_message("sparkrec: fork: %s", std::strerror(errno)));
      result.exit_code = 1;
      return result;
    }
    pid = child;
  } else if (pid == 0) {
    return need_pid(result);
  }

  long ticks_per_second = sysconf(_SC_CLK_TCK);
  if (ticks_per_second <= 0) ticks_per_second = 100;

  int taken = 0;
  bool child_reaped = false;
  std::vector<double> cpu;
  std::vector<double> rss_mb;
  if (count > 0) {
    cpu.assign(count, 0.0);
    rss_mb.assign(count, 0.0);
    const timespec pause = sleep_span(interval);
    uint64_t previous_ticks = 0;
    for (int j = 0; j < count; ++j) {
      ProcessSample sample;
      if (!read_process_sample(pid, sample)) break;
      double cpu_percent = 0.0;
      if (taken > 0)
        cpu_percent = static_cast<double>(sample.cpu_ticks - previous_ticks) * 100.0 /
                      static_cast<double>(ticks_per_second) / interval;
      cpu[j] = cpu_percent;
      rss_mb[j] = sample.rss_kb / 1024.0;
      ++taken;
      result.text +=
          format_message("sample %d: cpu %.1f%% rss %.1f MB\n", j + 1, cpu_percent, rss_mb[j]);
      if (j == count - 1) break;
      nanosleep(&pause, nullptr);
      if (child != 0 && shell_command_ended(child)) {
        child_reaped = true;
        break;
      }
      previous_ticks = sample.cpu_ticks;
    }
  }
  if (child != 0 && !child_reaped) stop_shell_command(child);

  if (taken == 0) {
    result.lines.push_back(format_message("sparkrec: no samples (process %d gone?)", pid));
    result.exit_code = 1;
    return result;
  }
  append_report(result.text, pid, taken, interval, cpu.data(), rss_mb.data());
  if (selftest) result.text += format_message("selftest: ok (%d samples plotted)\n", taken);
  return result;
}
