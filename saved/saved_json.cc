// One JSON object per recording, laid out one key per line with each series on a line of its
// own, so that it reads in a terminal and diffs line by line:
//
//   {
//     "pid": 1234,
//     "command": "make -j4",            (null for --pid and the selftest)
//     "interval": 0.5,
//     "started": "2024-05-01T12:00:05Z",
//     "sample_count": 3,                (the samples taken)
//     "point_count": 3,                 (the points held: fewer once a long recording merged)
//     "samples": {
//       "sample": [1, 2, 3],
//       "elapsed_s": [0.000, 0.500, 1.001],
//       "cpu_percent": [null, 98.0, 100.0],
//       "rss_kb": [3412, 3412, 3500],
//       "processes": [1, 2, 2]
//     },
//     "max_cpu_percent": 100.0,
//     "max_rss_kb": 3500,
//     "largest_rss_kb": 3500,           (one process's peak, the kernel's where it kept one)
//     "processes": [
//       {"name": "make", "count": 1, "cpu_seconds": 0.990, "cpu_share_percent": 100.0,
//        "peak_rss_kb": 3500, "largest_rss_kb": 3500, "first_seen_s": 0.000,
//        "last_seen_s": 1.001}
//     ],
//     "command_end": {"how": "exited", "exit_status": 0}
//   }
//
// The first CPU figure is null: with no sample before it, it measures nothing (the report's line
// shows 0.0). "processes" holds one object (on one line) per command name that the recording
// saw, most CPU first: how many processes of that name, their CPU seconds and share of all the
// names' CPU, the peak of their summed resident sets, the largest single one, and the elapsed
// times of the first and last samples that saw the name. For --pid it is the one process.
// "command_end" is null without a command, else one of {"how": "exited", "exit_status": N},
// {"how": "signalled", "signal": N} and {"how": "still_running"} (stopped by sparkrec after
// the last sample).
#include <string_view>

#include "recorder/name_ranking.h"
#include "recorder/recording_points.h"
#include "recorder/valid_utf8.h"
#include "saved/saved_figures.h"
#include "saved/saved_recording.h"

// A JSON string for any bytes: quotes, backslashes and control characters escaped, and every
// byte that is not part of well-formed UTF-8 turned into U+FFFD.
static void write_json_string(std::string_view text, FILE* out) {
  std::fputc('"', out);
  for (size_t at = 0; at < text.size();) {
    char32_t code_point = 0;
    const size_t length = utf8_sequence_at(text, at, code_point);
    if (length == 0) {
      std::fputs(utf8_replacement, out);
      ++at;
      continue;
    }
    if (code_point == '"') {
      std::fputs("\\\"", out);
    } else if (code_point == '\\') {
      std::fputs("\\\\", out);
    } else if (code_point == '\n') {
      std::fputs("\\n", out);
    } else if (code_point == '\t') {
      std::fputs("\\t", out);
    } else if (code_point == '\r') {
      std::fputs("\\r", out);
    } else if (code_point < 0x20 || code_point == 0x7F) {
      std::fprintf(out, "\\u%04x", static_cast<unsigned>(code_point));
    } else {
      std::fwrite(text.data() + at, 1, length, out);
    }
    at += length;
  }
  std::fputc('"', out);
}

// One series as `"name": [a, b, ...]`, each element through `write_one(i)`.
template <typename WriteOne>
static void write_series(const char* name, int count, bool last, FILE* out,
                         const WriteOne& write_one) {
  std::fprintf(out, "    \"%s\": [", name);
  for (int i = 0; i < count; ++i) {
    if (i > 0) std::fputs(", ", out);
    write_one(i);
  }
  std::fputs(last ? "]\n" : "],\n", out);
}

static void write_processes(const Recording& recording, FILE* out) {
  const std::vector<const NameUsage*> names = names_by_cpu(recording);
  const double total = names_cpu_seconds(recording);
  std::fputs(names.empty() ? "  \"processes\": [],\n" : "  \"processes\": [\n", out);
  for (size_t i = 0; i < names.size(); ++i) {
    const NameUsage& name = *names[i];
    const double cpu = counted_cpu_seconds(name);
    std::fputs("    {\"name\": ", out);
    write_json_string(name.name, out);
    std::fprintf(out,
                 ", \"count\": %d, \"cpu_seconds\": %.3f, \"cpu_share_percent\": %.1f, "
                 "\"peak_rss_kb\": %ld, \"largest_rss_kb\": %ld, \"first_seen_s\": %.3f, "
                 "\"last_seen_s\": %.3f}%s\n",
                 name.processes, cpu, total > 0 ? cpu * 100.0 / total : 0.0, name.peak_rss_kb,
                 name.largest_rss_kb, finite_or_zero(name.first_seen_s),
                 finite_or_zero(name.last_seen_s), i + 1 < names.size() ? "," : "");
  }
  if (!names.empty()) std::fputs("  ],\n", out);
}

static void write_command_end(const Recording& recording, FILE* out) {
  std::fputs("  \"command_end\": ", out);
  const CommandEnd& end = recording.end;
  if (!recording.command || end.kind == CommandEnd::NotStarted)
    std::fputs("null\n", out);
  else if (end.kind == CommandEnd::Exited)
    std::fprintf(out, "{\"how\": \"exited\", \"exit_status\": %d}\n", end.code);
  else if (end.kind == CommandEnd::Signalled)
    std::fprintf(out, "{\"how\": \"signalled\", \"signal\": %d}\n", end.code);
  else
    std::fputs("{\"how\": \"still_running\"}\n", out);
}

void write_saved_json(const Recording& recording, FILE* out) {
  const int n = recording.point_count;
  const RecordingPeaks peaks = recording_peaks(recording);
  std::fprintf(out, "{\n  \"pid\": %d,\n  \"command\": ", recording.pid);
  if (recording.command)
    write_json_string(*recording.command, out);
  else
    std::fputs("null", out);
  std::fprintf(out, ",\n  \"interval\": %s,\n",
               shortest_number_text(recording.interval).c_str());
  std::fprintf(out, "  \"started\": \"%s\",\n",
               utc_time_text(recording.started, "%Y-%m-%dT%H:%M:%SZ").c_str());
  std::fprintf(out, "  \"sample_count\": %lld,\n  \"point_count\": %d,\n  \"samples\": {\n",
               recording.sample_count, n);
  const int decimals = saved_time_decimals(recording.interval);
  write_series("sample", n, false, out,
               [&](int i) { std::fprintf(out, "%lld", point_first_sample(recording, i)); });
  write_series("elapsed_s", n, false, out, [&](int i) {
    std::fprintf(out, "%.*f", decimals, finite_or_zero(recording.elapsed_s[i]));
  });
  write_series("cpu_percent", n, false, out, [&](int i) {
    if (!cpu_measured(recording, i))
      std::fputs("null", out);
    else
      std::fprintf(out, "%.1f", finite_or_zero(recording.cpu[i]));
  });
  write_series("rss_kb", n, false, out,
               [&](int i) { std::fprintf(out, "%ld", recording.rss_kb[i]); });
  write_series("processes", n, true, out,
               [&](int i) { std::fprintf(out, "%d", recording.processes[i]); });
  std::fprintf(out,
               "  },\n  \"max_cpu_percent\": %.1f,\n  \"max_rss_kb\": %ld,\n"
               "  \"largest_rss_kb\": %ld,\n",
               peaks.cpu, peaks.rss_kb, recording_largest_rss_kb(recording));
  write_processes(recording, out);
  write_command_end(recording, out);
  std::fputs("}\n", out);
}
