// The clock the samples and the waits for a tree's end are timed on: it never steps back when
// the wall clock is set.
#pragma once

// Seconds on CLOCK_MONOTONIC.
double monotonic_seconds();
