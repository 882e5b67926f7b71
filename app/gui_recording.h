// A recording run from the window. The recorder samples on the event loop's thread; after each
// sample the status line says how far it is ("record: sample 7/20"), the report view shows the
// sample lines so far with the newest in sight, and the window is redrawn. Between samples the
// window's events are answered (app/recording_events.h): Escape or Record stops the run, a
// close request stops it and then ends the program, other input is dropped.
#pragma once

#include <string>
#include <vector>

#include "recorder/run_result.h"

struct WindowRecording {
  RunResult result;      // the report of the samples taken, also when stopped
  bool stopped = false;  // ended by Escape, Record or a close request
  int taken = 0;         // samples taken
  std::string command_end;  // how a started command ended, as the summary line says it
};

// `action` leads the status line ("record", "selftest"). Does not show the result.
WindowRecording record_in_window(const std::vector<std::string>& args, const char* action);

// The status line once the run has ended: "ACTION: rc N", for a command how it ended
// ("ACTION: exited 0 after ..."), or after a stop "ACTION: stopped after N samples".
std::string finished_status(const WindowRecording& run, const char* action);
