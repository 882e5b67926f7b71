// What the window does with a report before it is drawn: the display sanitiser over the whole
// report, and the report view's wrapping of it (measured with the 8-pixels-a-byte metric of a
// style without a font, so no display is needed; the wrapping rules are the same).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/display_sanitiser.h"
#include "recorder/report.h"
#include "render/style.h"
#include "widgets/text_view.h"

namespace {

// A report as the recorder writes it: one line per sample, then the header and both sparklines.
std::string report_of(int samples) {
  std::vector<double> cpu(samples), rss_mb(samples);
  std::string text;
  for (int i = 0; i < samples; ++i) {
    cpu[i] = 50 + 50 * std::sin(i * 0.1);
    rss_mb[i] = 40 + i % 97;
    append_sample_line(text, i + 1, cpu[i], rss_mb[i]);
  }
  append_report(text, 1234, samples, 0.5, cpu.data(), rss_mb.data());
  return text;
}

void BM_SanitizeReport(benchmark::State& state) {
  const std::string report = report_of(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(sanitize_for_display(report));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(report.size()));
}
BENCHMARK(BM_SanitizeReport)->Arg(20)->Arg(60)->Arg(1000);

void BM_WrapReport(benchmark::State& state) {
  // The report view's rectangle; the sparkline rows of a long report wrap many times.
  TextView view("", 20, 212, 720, 296);
  view.text = sanitize_for_display(report_of(static_cast<int>(state.range(0))));
  const Style no_font;
  size_t lines = 0;
  for (auto _ : state) {
    std::vector<LineSpan> spans = view.wrap_lines(no_font);
    lines = spans.size();
    benchmark::DoNotOptimize(spans.data());
  }
  state.counters["display_lines"] = static_cast<double>(lines);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(view.text.size()));
}
BENCHMARK(BM_WrapReport)->Arg(20)->Arg(60)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
