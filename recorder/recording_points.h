// The points a recording keeps: one per sample up to a bound, and from then on neighbouring
// points merged in pairs whenever the bound is reached, so that a recording of any length stays
// within it and still covers the whole run, at half the resolution each time. A merged point
// keeps the time of its earlier half, the larger RSS and process count (a peak is never lost)
// and the time-weighted mean of the CPU figures (the CPU seconds of the run are kept exactly).
// Samples that come after a merge gather into the last point until it stands for as many
// samples as the others, so that every point but the last covers the same number of samples.
#pragma once

#include <cstddef>

#include "recorder/recording.h"

// The most points a recording keeps: as many as --samples may ask for without --until-exit.
constexpr int max_recording_points = 1000000;

// max_recording_points, or the bound a test set.
int recording_point_limit();

// For tests: a small bound (at least 1), so that merging shows in a short run; 0 restores the
// real one.
void set_recording_point_limit_for_tests(int limit);

// One sample as the run took it.
struct TakenSample {
  double elapsed_s = 0;
  double cpu_percent = 0;
  double cpu_span_s = 0;  // the seconds the CPU figure was measured over
  double cpu_bound = 0;   // the most the CPU figure can be, in percent (0: not known)
  long rss_kb = 0;
  int processes = 0;
};

// Adds the sample as a point of its own or into the last point, merging the points in pairs
// first when there are already `limit` of them. True when this merged the points in pairs (the
// sample lines made so far no longer match the points).
bool add_sample(Recording& recording, const TakenSample& sample, int limit);

// Makes room for `points` points in every series, so that adding that many does not allocate.
void reserve_points(Recording& recording, size_t points);

// Folds a sample into the last point instead of adding it (a last sliver at the command's end):
// the point keeps its time and takes the sample's span, time-weighted, and its RSS and process
// count where they are larger. The samples taken stay as they were.
void fold_into_last_point(Recording& recording, const TakenSample& sample);

// Puts `seconds` of CPU time into the points from the last one backwards, each up to its bound,
// so that time published late still counts without any figure beyond what could have run.
// Returns what found no room.
double spread_into_points(Recording& recording, double seconds);

// The leading points whose RSS was never read (0 kB before any read found memory) take the first
// figure read after them, or `fallback_kb` when none was. True when a point changed.
bool fill_unread_rss(Recording& recording, long fallback_kb);

// The largest resident set of a single process: the kernel's high-water mark of what was reaped
// beside the largest read of any name, whichever is larger.
long recording_largest_rss_kb(const Recording& recording);

// The number, from 1, of the first sample that point `point` stands for.
long long point_first_sample(const Recording& recording, int point);

// The CPU seconds the points stand for: each CPU figure over the time it was measured.
double recording_cpu_seconds(const Recording& recording);
