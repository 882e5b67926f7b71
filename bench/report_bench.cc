// The sparkline report of a recording, from the sizes the window allows up to the largest sample
// count the recorder accepts: its cost grows with the number of samples, one glyph each.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "recorder/report.h"
#include "run/run_recorder.h"

static void BM_AppendReport(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<double> cpu(n);
  std::vector<double> rss_mb(n);
  // Values that wander over every glyph, so no row is one repeated character.
  for (int i = 0; i < n; ++i) {
    cpu[i] = 50 + 50 * std::sin(i * 0.1);
    rss_mb[i] = 40 + i % 97;
  }
  std::string text;
  for (auto _ : state) {
    text.clear();
    append_report(text, 1234, n, 0.5, cpu.data(), rss_mb.data());
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["report_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_AppendReport)->Arg(20)->Arg(60)->Arg(1000)->Arg(100000)->Arg(max_sample_count);

BENCHMARK_MAIN();
