// What the three saved formats share: the figures derived from a recording (its maxima, its
// start as UTC text) and numbers that are always finite, so that no file ever holds "nan" or
// "inf".
#pragma once

#include <ctime>
#include <string>

#include "recorder/recording.h"

// Where each series peaks among the samples taken (the first such sample on a tie). The CPU
// figure of the first sample is no measurement and is left out: the CPU peak is at sample 1 or
// later, when there is one.
struct RecordingPeaks {
  double cpu = 0;   // percent; figures that are no numbers count as 0
  long rss_kb = 0;  // as read
  int cpu_at = 0;   // sample index, from 0
  int rss_at = 0;
};

RecordingPeaks recording_peaks(const Recording& recording);

// False for the first sample's CPU figure, which has no sample before it and measures nothing;
// a first point that later samples merged into has one.
bool cpu_measured(const Recording& recording, int point);

// The decimals a saved time needs for the interval: milliseconds, or microseconds for an
// interval below a millisecond, whose samples would otherwise share their times.
int saved_time_decimals(double interval);

// The value, or 0 for NaN and the infinities.
double finite_or_zero(double value);

// The wall-clock time in UTC through strftime's `format`, e.g. "%Y-%m-%dT%H:%M:%SZ".
std::string utc_time_text(const timespec& time, const char* format);

// The shortest "%.*g" text that reads back as the same double: 0.5 is "0.5", not
// "0.50000000000000000". NaN and the infinities give "0".
std::string shortest_number_text(double value);
