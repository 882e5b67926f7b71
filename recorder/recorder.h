// One recording run over an argument list: pick a process (a pid, a shell command started here,
// or this program for the selftest), sample its CPU time and resident memory at a fixed period,
// and return the sample lines and the sparkline report as one RunResult. Nothing is printed;
// only a console or scripted run keeps a progress line on a terminal while it samples, and
// erases it again before it returns (live_progress.h).
#pragma once

#include <string>
#include <vector>

#include "recorder/run_result.h"

// The largest sample count a run accepts: two series of this many doubles are 16 MB.
constexpr int max_sample_count = 1000000;

// Blocks for about samples x interval, plus the time a started command takes to end.
RunResult run_recorder(const std::vector<std::string>& args);

// The recorder's eight usage lines.
void append_recorder_usage(std::string& text);
