// A tree's CPU by command name, as the saved plot stacks it: at each point of the tree's CPU line
// the line's figure split by the names' shares of that time (NameUsage::cpu_percent_by_bucket
// over the span the point covers), so that the bands add up to the line wherever it is drawn.
// The five names that used most CPU (name_ranking.h) get bands of their own, most CPU at the
// bottom, as long as a band is at least `visible_percent` high somewhere (a pixel); the rest
// go summed into one band on top. Names that used no CPU get no band.
#pragma once

#include <string>
#include <vector>

#include "frame/themes.h"
#include "recorder/recording.h"
#include "saved/svg_colours.h"

struct StackBand {
  std::string name;  // "other" for the rest, unless the rest is one name
  PaletteColour colour;
  std::vector<double> percent;  // one figure per point of the stack
  bool in_legend = true;          // false for a rest too thin to be seen anywhere
};

struct CpuStack {
  std::vector<int> points;       // the recording's points the stack stands at
  std::vector<StackBand> bands;  // from the bottom
  // A stack needs two bands or more, and points to draw them at.
  bool drawn() const { return bands.size() > 1 && !points.empty(); }
};

// Whether the recording has two names or more that used CPU: what a stack can be drawn from.
bool cpu_stack_wanted(const Recording& recording);

// The stack at the points given (indices into the recording's series, in the order drawn).
CpuStack cpu_stack(const Recording& recording, const PlotColours& colours,
                   const std::vector<int>& points, double visible_percent);
