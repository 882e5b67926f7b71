// The command names of a recording in the order every breakdown shows them: most CPU first,
// then the largest summed resident set, then the order they were first seen, so that the table,
// the saved JSON and the plot agree on it.
#pragma once

#include <vector>

#include "recorder/recording.h"

// Pointers into recording.names, which must outlive them.
std::vector<const NameUsage*> names_by_cpu(const Recording& recording);

// A name's CPU seconds as the breakdowns count them: 0 for what is no number or below 0.
double counted_cpu_seconds(const NameUsage& name);

// The sum of counted_cpu_seconds over all names: the tree's CPU that shares are taken of.
double names_cpu_seconds(const Recording& recording);
