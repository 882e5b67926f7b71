// write_png of a 1920 x 1080 screenshot, to a real file and to /dev/null, against the two
// checksums alone over the same amount of data, to show where the time goes. The CRC-32 comes
// from tables, eight bytes a step; bit by bit it took 65 of the 72 ms the write took.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/png_writer.h"

namespace {

constexpr int width = 1920;
constexpr int height = 1080;

std::vector<uint8_t> picture() {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
  return rgb;
}

void write_to(benchmark::State& state, const std::string& path) {
  const std::vector<uint8_t> rgb = picture();
  std::string error;
  for (auto _ : state)
    if (!write_png(path, width, height, rgb, error)) state.SkipWithError(error.c_str());
  PngSizes sizes;
  png_sizes(width, height, sizes, error);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sizes.file));
}

void BM_WritePngFile(benchmark::State& state) {
  char directory[] = "/tmp/sparkrec-bench-XXXXXX";
  if (mkdtemp(directory) == nullptr) {
    state.SkipWithError("no temporary directory");
    return;
  }
  const std::string path = std::string(directory) + "/shot.png";
  write_to(state, path);
  unlink(path.c_str());
  rmdir(directory);
}
BENCHMARK(BM_WritePngFile)->Unit(benchmark::kMillisecond);

void BM_WritePngDevNull(benchmark::State& state) { write_to(state, "/dev/null"); }
BENCHMARK(BM_WritePngDevNull)->Unit(benchmark::kMillisecond);

void BM_Crc32Only(benchmark::State& state) {
  const std::vector<uint8_t> rgb = picture();
  for (auto _ : state) benchmark::DoNotOptimize(png_crc32(rgb.data(), rgb.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rgb.size()));
}
BENCHMARK(BM_Crc32Only)->Unit(benchmark::kMillisecond);

void BM_Adler32Only(benchmark::State& state) {
  const std::vector<uint8_t> rgb = picture();
  for (auto _ : state) benchmark::DoNotOptimize(adler32(rgb.data(), rgb.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rgb.size()));
}
BENCHMARK(BM_Adler32Only)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
