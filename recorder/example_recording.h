// A fixed recording that needs no process: what the scripted "mock" command and the window's
// example button show.
#pragma once

#include "recorder/run_result.h"

RunResult make_example_recording();
