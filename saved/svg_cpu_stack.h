// A tree's CPU by command name, as the saved plot stacks it: the five names that used most CPU
// (name_ranking.h), each a band from the name's CPU per bucket (NameUsage::
// cpu_percent_by_bucket, each bucket the name's CPU over that span of the recording), most CPU
// at the bottom, and the rest summed in one band on top. Names that used no CPU get no band.
#pragma once

#include <string>
#include <vector>

#include "recorder/recording.h"
#include "saved/svg_colours.h"

struct StackBand {
  std::string name;  // "other" for the rest, unless the rest is one name
  PaletteColour colour;
  std::vector<double> percent;  // one figure per point of the stack
};

struct CpuStack {
  // Each point at the end of its bucket (the last one cut at the last sample), as a sample's
  // CPU figure stands at the end of the time it covers; at most one per pixel column of the
  // chart (neighbouring buckets averaged when there are more).
  std::vector<double> times_s;
  std::vector<StackBand> bands;  // from the bottom
  double highest = 0;            // the largest sum of the bands at a point
  // A stack needs two names or more that used CPU, and buckets to draw them from.
  bool drawn() const { return bands.size() > 1 && !times_s.empty(); }
};

// `last_s` is the time of the last sample: buckets that begin after it are not drawn.
CpuStack cpu_stack(const Recording& recording, const PlotColours& colours, double last_s);
