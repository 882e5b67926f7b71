// Saving a recording of 100,000 samples in each format: the writer alone into a real file, and
// the whole save (temporary file, fsync, rename). The writers stream through stdio, so the
// memory they take stays far below the file's size: the heap's peak during one write is
// counted through operator new (the SVG's curve text is the only string of any size), and
// reported next to the file's size.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "saved/save_recording.h"
#include "saved/save_target.h"
#include "saved/saved_recording.h"

namespace {

std::atomic<long> live_bytes{0};
std::atomic<long> peak_bytes{0};

}  // namespace

// Counting operator new: malloc_usable_size tells delete how much the block counted.
void* operator new(size_t size) {
  void* block = std::malloc(size);
  if (block == nullptr) throw std::bad_alloc();
  long now = live_bytes += static_cast<long>(malloc_usable_size(block));
  long peak = peak_bytes.load();
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
  return block;
}
// GCC takes the free below for one of a block from new; it is malloc's own block.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* pointer) noexcept {
  if (pointer == nullptr) return;
  live_bytes -= static_cast<long>(malloc_usable_size(pointer));
  std::free(pointer);
}
#pragma GCC diagnostic pop
void operator delete(void* pointer, size_t) noexcept { operator delete(pointer); }

namespace {

constexpr int sample_count = 100000;

// A build's worth of figures: CPU that wanders with spikes, memory that grows.
Recording long_recording() {
  Recording recording;
  recording.pid = 4242;
  recording.command = "make -j4";
  recording.started = {1714564805, 0};
  recording.end = {CommandEnd::Exited, 0};
  for (int i = 0; i < sample_count; ++i) {
    recording.cpu.push_back(i == 0 ? 0 : 150 + 140 * std::sin(i * 0.001) + (i % 97 == 0 ? 90 : 0));
    recording.rss_kb.push_back(20000 + i * 3L + (i % 13) * 100);
    recording.rss_mb.push_back(recording.rss_kb.back() / 1024.0);
    recording.elapsed_s.push_back(i * 0.5 + (i % 7) * 0.0003);
    recording.processes.push_back(1 + i % 9);
  }
  recording.point_count = sample_count;
  return recording;
}

struct BenchDirectory {
  char path[64] = "/tmp/sparkrec-bench-XXXXXX";
  bool made = mkdtemp(path) != nullptr;
  std::string file(const char* name) const { return std::string(path) + "/" + name; }
  ~BenchDirectory() {
    std::error_code ignored;
    if (made) std::filesystem::remove_all(path, ignored);
  }
};

void write_with(benchmark::State& state, void (*write)(const Recording&, FILE*),
                const char* name) {
  const Recording recording = long_recording();
  BenchDirectory directory;
  const std::string path = directory.file(name);
  long file_bytes = 0;
  long heap_peak = 0;
  for (auto _ : state) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
      state.SkipWithError("cannot open the file");
      return;
    }
    const long before = live_bytes.load();
    peak_bytes = before;
    write(recording, file);
    heap_peak = peak_bytes.load() - before;
    file_bytes = std::ftell(file);
    std::fclose(file);
  }
  state.SetBytesProcessed(state.iterations() * file_bytes);
  state.counters["file_bytes"] = static_cast<double>(file_bytes);
  state.counters["heap_peak_bytes"] = static_cast<double>(heap_peak);
}

void BM_WriteCsv(benchmark::State& state) { write_with(state, write_saved_csv, "run.csv"); }
void BM_WriteJson(benchmark::State& state) { write_with(state, write_saved_json, "run.json"); }
void BM_WriteSvg(benchmark::State& state) { write_with(state, write_saved_svg, "run.svg"); }

// check_save_target and save_recording as a run does them: temporary file, fsync, rename.
void BM_SaveRecording(benchmark::State& state) {
  static const char* names[] = {"run.csv", "run.json", "run.svg"};
  const Recording recording = long_recording();
  BenchDirectory directory;
  SaveTarget target;
  std::string message;
  if (!check_save_target(directory.file(names[state.range(0)]), target, message)) {
    state.SkipWithError(message.c_str());
    return;
  }
  for (auto _ : state)
    if (!save_recording(target, recording, message)) state.SkipWithError(message.c_str());
  state.SetLabel(names[state.range(0)]);
}

}  // namespace

BENCHMARK(BM_WriteCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSvg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveRecording)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
