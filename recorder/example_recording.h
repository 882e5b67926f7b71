// A fixed recording that needs no process: what the scripted "mock" command and the window's
// example button show.
#pragma once

#include "recorder/recording.h"
#include "recorder/run_result.h"

RunResult make_example_recording();

// The same recording's figures, sample by sample, as a run would have taken them.
Recording example_recording_figures();
