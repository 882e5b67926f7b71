// The common options always take `--interval` as the event log's period. In a plain console
// invocation the same period is also meant for the recorder, so the entry hands it on.
#pragma once

#include <string>
#include <vector>

// The (`--interval`, value) pairs of the given arguments, in order, to append to the recorder's
// arguments; empty when a window option or `--logic` is present. Only the two-token form counts.
std::vector<std::string> forwarded_interval_pairs(const std::vector<std::string>& given);
