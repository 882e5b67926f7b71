// A finished recording as a file to keep: CSV rows for a spreadsheet, one JSON object for a
// program, or an SVG plot for a person. Each writer streams to `out` as it goes (nothing the
// size of the file is built in memory) and leaves any write error in the stream's error state,
// for whoever closes it to report. Only the first `point_count` points are written.
#pragma once

#include <cstdio>
#include <string>

#include "recorder/recording.h"

// "sample,elapsed_s,cpu_percent,rss_kb,processes", then one row per sample; the first row's
// CPU cell is empty.
void write_saved_csv(const Recording& recording, FILE* out);

// One object; the samples as parallel arrays under "samples", one per CSV column (the first CPU
// figure null), and the figures of each command name under "processes".
void write_saved_json(const Recording& recording, FILE* out);

// CPU and RSS against elapsed time as two stacked charts, in the active theme's colours.
void write_saved_svg(const Recording& recording, FILE* out);

// The recording's figures in Prometheus' text exposition format (saved_prom.cc lists them),
// each series labelled recording="NAME" unless `name` is empty.
void write_saved_prom(const Recording& recording, FILE* out, const std::string& name = "");

// The NAME of a file NAME.prom, without its folder.
std::string prom_recording_name(const std::string& path);
