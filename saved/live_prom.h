// What a Pushgateway is sent while an --until-exit recording runs, so that a long job shows
// while it runs: the latest sample's figures, the samples and CPU seconds so far, and
// sparkrec_running 1. The push at the end replaces them with the whole recording's
// (write_saved_prom), whose running is 0.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

struct LiveFigures {
  double cpu_percent = 0;  // the latest sample's, as the sample line shows it
  long rss_kb = 0;         // the latest sample's
  long long samples = 0;   // taken so far
  double cpu_seconds = 0;  // used so far
};

// `command`: the --cmd text, absent for a process.
void write_live_prom(const LiveFigures& figures, const std::optional<std::string>& command,
                     FILE* out);
