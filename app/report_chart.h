// The report's chart: a recording's CPU and resident memory against elapsed time, in the chart
// above the report's text, fed sample by sample while a recording runs. The first sample's CPU
// figure is no measurement (nothing was measured before it, so it always reads 0) and is left out.
#pragma once

#include "recorder/recording.h"

// The samples taken so far. While the recording runs (`live`) the time axis spans the whole run
// it was asked for, so that the curves grow from left to right, and the note says how long it
// has run and has left; afterwards the axis ends at the last sample.
void show_recording_chart(const Recording& recording, bool live);

// No samples to show: the chart says so.
void clear_recording_chart();
