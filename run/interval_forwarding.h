// The common options always take `--interval` as the event log's period. In a plain console
// invocation the same period is also meant for the recorder, so the entry hands it on.
#pragma once

#include <string>
#include <vector>

// The (`--interval`, value) pairs of the given arguments, in order, to append to the recorder's
// arguments; empty when a window option or `--logic` is present. Only the two-token form counts.
std::vector<std::string> forwarded_interval_pairs(const std::vector<std::string>& given);

// The line a console run prints on standard error when --logging beside a two-token --interval
// keeps the value for the log alone, so that the samples stay `sample_interval` apart: what the
// option means there, said once. Empty when the interval is the samples' or none was given.
std::string log_interval_note(const std::vector<std::string>& given, double log_interval,
                              double sample_interval);
