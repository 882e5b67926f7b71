// One sample of a started command's whole tree, for trees of 1, 10 and 100 processes: listing
// the members through the children files (or the /proc scan where a kernel has none), reading
// each member's kept-open stat and statm, and reaping.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "recorder/command_tree.h"
#include "recorder/shell_command.h"
#include "recorder/tree_sample.h"

namespace {

// A shell with `size - 1` sleeping children, all listed once this returns.
bool start_tree(int size, ShellCommand& shell) {
  begin_command_tree();
  const std::string command =
      "i=1; while [ $i -lt " + std::to_string(size) + " ]; do sleep 600 & i=$((i+1)); done; wait";
  if (!start_shell_command(command, shell)) return false;
  pid_t pids[256];
  for (int tries = 0; tries < 5000; ++tries) {
    if (list_command_tree(pids, 256) == size) return true;
    usleep(1000);
  }
  return false;
}

void BM_TreeSample(benchmark::State& state, bool use_children_files) {
  const int size = static_cast<int>(state.range(0));
  ShellCommand shell;
  if (!start_tree(size, shell)) state.SkipWithError("the tree did not start");
  TreeSampleReader reader;
  reader.use_children_files = use_children_files;
  TreeReading reading;
  for (auto _ : state) {
    bool ok = reader.read(shell, reading);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(reading);
  }
  if (reading.processes != size) state.SkipWithError("a member was missed");
  reader.close();
  stop_command_tree(0);
  close_shell_command(shell);
}

void BM_TreeSampleChildrenFiles(benchmark::State& state) { BM_TreeSample(state, true); }
void BM_TreeSampleProcScan(benchmark::State& state) { BM_TreeSample(state, false); }

}  // namespace

BENCHMARK(BM_TreeSampleChildrenFiles)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreeSampleProcScan)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
