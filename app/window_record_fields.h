// The window's record action up to the point where it runs the recorder: the four entry texts
// trimmed, read into the run's settings, and checked against the window's bounds (a recording
// blocks the window, so it may last about ten seconds at most).
#pragma once

#include <string>
#include <string_view>

#include "frame/format_message.h"
#include "recorder/run_result.h"
#include "run/recording_settings.h"

// What the interval and samples fields show while empty: the run's defaults, which they stand for.
inline const std::string interval_placeholder = format_message("%g", default_sample_interval);
inline const std::string samples_placeholder =
    format_message("%d, or a cmd's end", default_sample_count);

// A recording from the window blocks it while it runs, so it is bounded: its period, its count
// and their product.
constexpr double gui_least_interval = 0.05;
constexpr double gui_most_interval = 2.0;
constexpr int gui_least_samples = 1;
constexpr int gui_most_samples = 60;
constexpr double gui_most_seconds = 10.0;

// The diagnostic and the status line of a refused recording.
inline const std::string gui_bounds_line = format_message(
    "sparkrec: GUI recording must be interval %g..%gs, samples %d..%d, at most ~%gs total "
    "(empty = %gs x %d)",
    gui_least_interval, gui_most_interval, gui_least_samples, gui_most_samples, gui_most_seconds,
    default_sample_interval, default_sample_count);
constexpr const char gui_bounds_status[] = "record: out of GUI bounds";

// The text without leading and trailing spaces, tabs, CRs and LFs.
std::string trim_whitespace(std::string_view text);

// What the PID, command, interval and samples entries hold.
struct RecordFields {
  std::string pid;
  std::string command;
  std::string interval;
  std::string samples;
};

// Every field trimmed with trim_whitespace.
RecordFields trim_record_fields(const RecordFields& typed);

// A command with the samples field left empty is recorded until it ends (and the window's
// Escape or Record may stop it earlier).
bool records_to_the_end(const RecordFields& trimmed);

// The fields as the run's settings, each text read once (app/window_field_numbers.h): --pid,
// --cmd, --interval and --samples as the console would read them from the texts as typed, and a
// recording to the command's end. An empty field keeps the run's default; the PID, when it is
// no process id, stays 0. False when the interval or samples text is not its number whole
// (letters anywhere, a count beyond int, an interval that is no number): out of bounds.
bool read_record_fields(const RecordFields& trimmed, RecordingSettings& settings);

// Interval 0.05..2 s, 1..60 samples, at most 10 s in all, an empty field standing for the run's
// default (so both empty always passes). A recording to the command's end has only the
// interval's bounds.
bool within_gui_bounds(const RecordingSettings& settings);

// Empty text, the bounds line, exit code 2.
RunResult gui_bounds_result();

// The diagnostic and the status line of a PID field that holds no process id.
constexpr const char gui_pid_line[] = "sparkrec: GUI PID must be a process id (digits only)";
constexpr const char gui_pid_status[] = "record: PID is not a process id";

// The PID field is read only without a command (the command wins): then it must be empty or a
// process id, as read_record_fields found it.
bool pid_field_usable(const RecordFields& trimmed, const RecordingSettings& settings);

// Empty text, the PID line, exit code 2.
RunResult gui_pid_result();
