// A recording run from the window. The recorder samples on the event loop's thread; after each
// sample the status line says how far it is ("record: sample 7/20"), the report view shows the
// sample lines so far with the newest in sight, and the window is redrawn. Between samples the
// window's events are answered (app/recording_events.h): Escape or Record stops the run, a
// close request stops it and then ends the program, other input is dropped.
#pragma once

#include <cstddef>
#include <string>

#include "recorder/recording.h"
#include "recorder/run_result.h"
#include "run/recording_settings.h"

struct WindowRecording {
  RunResult result;      // the report of the samples taken, also when stopped
  bool stopped = false;  // ended by Escape, Record or a close request
  int sample_count = 0;  // samples taken
  std::string command_end;  // how a started command ended, as the summary line says it
};

// The report view's share of a recording while it runs: sample lines are appended as they come,
// and only the last of them are kept, so that a sample costs the window the same at the
// 100,000th as at the first.
struct LiveReport {
  size_t shown = 0;  // bytes of the recorder's text already in the view
};
// Bytes of sample lines the view keeps while a recording runs (up to twice that): fifty lines
// and more, many more than it shows, and no key scrolls it until the recording ends; each
// redraw wraps them all.
constexpr size_t live_report_bytes = 2 * 1024;

// The panel after a sample: the status line ("ACTION: sample 7/20"), the report view's newest
// lines with the newest at the bottom, the summary line (the newest sample line) and the chart.
// Nothing is echoed: the console gets the whole result once, as it would without the window.
// Does not redraw.
void show_live_sample(LiveReport& live, const char* action, const Recording& recording,
                      const std::string& text);

// `action` leads the status line ("record", "selftest"). Does not show the result.
WindowRecording record_in_window(const RecordingSettings& settings, const char* action);

// The status line once the run has ended: "ACTION: rc N", for a command how it ended
// ("ACTION: exited 0 after ..."), or after a stop "ACTION: stopped after N samples".
std::string finished_status(const WindowRecording& run, const char* action);
