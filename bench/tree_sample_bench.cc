// One sample of a started command's whole tree, for trees of 1, 100, 1,000 and 10,000 sleeping
// processes, side by side with floors that read the same files and do nothing else:
//
//   BM_TreeSample            the recorder's reader: listing through the children files kept open,
//                            each member's CPU clock and statm (and stat once it ran), the ledger
//   BM_FloorSameFiles        the same system calls on descriptors opened beforehand, no parsing
//   BM_FloorAsBefore         what a reader that lists every member's threads and reads stat and
//                            statm for every member costs at least (the reader before this one)
//   BM_PidPlusChildrenFile   one process as --pid reads it, and one children file: what a tree of
//                            one member should cost
//
// The figure per member is time per iteration / members ("us_per_member"). The tree's shell has
// the sleepers as its children; they are started under a shell of their own and listed before
// timing begins.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "recorder/command_tree.h"
#include "recorder/descriptor_limit.h"
#include "recorder/process_sample.h"
#include "recorder/shell_command.h"
#include "recorder/tree_sample.h"

namespace {

// A shell with `size - 1` sleeping children, all listed once this returns.
bool start_tree(int size, ShellCommand& shell, std::vector<TreeMember>& members) {
  begin_command_tree();
  const std::string command =
      "i=1; while [ $i -lt " + std::to_string(size) + " ]; do sleep 600 & i=$((i+1)); done; wait";
  if (!start_shell_command(command, shell)) return false;
  for (int tries = 0; tries < 60000; ++tries) {
    list_command_tree(members);
    if (static_cast<int>(members.size()) == size) return true;
    usleep(1000);
  }
  return false;
}

void end_tree(ShellCommand& shell) {
  stop_command_tree(0);
  close_shell_command(shell);
}

void per_member(benchmark::State& state, int members) {
  state.counters["us_per_member"] = benchmark::Counter(
      members * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

int open_file(const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }

std::string proc(pid_t pid, const std::string& rest) {
  return "/proc/" + std::to_string(pid) + rest;
}

void BM_TreeSample(benchmark::State& state) {
  raise_descriptor_limit();
  const int size = static_cast<int>(state.range(0));
  ShellCommand shell;
  std::vector<TreeMember> members;
  if (!start_tree(size, shell, members)) state.SkipWithError("the tree did not start");
  TreeSampleReader reader;
  NameUsageTable names;
  names.begin(1);
  TreeReading reading;
  for (auto _ : state) {
    bool ok = reader.read(shell, reading, &names);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(reading);
  }
  if (reading.processes != size)
    state.SkipWithError(("a member was missed: " + std::to_string(reading.processes)).c_str());
  per_member(state, size);
  reader.close();
  end_tree(shell);
}

// Per member: its CPU clock, statm and its children file, all kept open; and this process's own
// children file.
void BM_FloorSameFiles(benchmark::State& state) {
  raise_descriptor_limit();
  const int size = static_cast<int>(state.range(0));
  ShellCommand shell;
  std::vector<TreeMember> members;
  if (!start_tree(size, shell, members)) state.SkipWithError("the tree did not start");
  struct Files {
    clockid_t clock;
    int statm, children;
  };
  std::vector<Files> files;
  for (const TreeMember& m : members) {
    Files f{};
    clock_getcpuclockid(m.pid, &f.clock);
    f.statm = open_file(proc(m.pid, "/statm"));
    f.children = open_file(proc(m.pid, "/task/" + std::to_string(m.pid) + "/children"));
    files.push_back(f);
  }
  const int self_children =
      open_file(proc(getpid(), "/task/" + std::to_string(getpid()) + "/children"));
  char text[4096];
  for (auto _ : state) {
    benchmark::DoNotOptimize(pread(self_children, text, sizeof text, 0));
    for (const Files& f : files) {
      timespec cpu{};
      clock_gettime(f.clock, &cpu);
      benchmark::DoNotOptimize(cpu);
      benchmark::DoNotOptimize(pread(f.statm, text, sizeof text, 0));
      benchmark::DoNotOptimize(pread(f.children, text, sizeof text, 0));
    }
  }
  per_member(state, size);
  for (const Files& f : files) {
    close(f.statm);
    close(f.children);
  }
  close(self_children);
  end_tree(shell);
}

// Per member: its task directory and every thread's children file opened, read and closed, and
// stat and statm read through descriptors kept open.
void BM_FloorAsBefore(benchmark::State& state) {
  raise_descriptor_limit();
  const int size = static_cast<int>(state.range(0));
  ShellCommand shell;
  std::vector<TreeMember> members;
  if (!start_tree(size, shell, members)) state.SkipWithError("the tree did not start");
  std::vector<std::pair<int, int>> kept;
  for (const TreeMember& m : members)
    kept.emplace_back(open_file(proc(m.pid, "/stat")), open_file(proc(m.pid, "/statm")));
  char text[4096];
  auto list_children = [&](pid_t pid) {
    const std::string tasks = proc(pid, "/task");
    if (DIR* dir = opendir(tasks.c_str())) {
      while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = open_file(tasks + "/" + entry->d_name + "/children");
        benchmark::DoNotOptimize(read(fd, text, sizeof text));
        close(fd);
      }
      closedir(dir);
    }
  };
  for (auto _ : state) {
    list_children(getpid());
    for (size_t i = 0; i < members.size(); ++i) {
      list_children(members[i].pid);
      benchmark::DoNotOptimize(pread(kept[i].first, text, sizeof text, 0));
      benchmark::DoNotOptimize(pread(kept[i].second, text, sizeof text, 0));
    }
  }
  per_member(state, size);
  for (auto [stat, statm] : kept) {
    close(stat);
    close(statm);
  }
  end_tree(shell);
}

void BM_PidPlusChildrenFile(benchmark::State& state) {
  ShellCommand shell;
  std::vector<TreeMember> members;
  if (!start_tree(1, shell, members)) state.SkipWithError("the tree did not start");
  ProcessSampleReader reader;
  if (!reader.open(shell.pid)) state.SkipWithError("cannot open the shell's files");
  const int children =
      open_file(proc(shell.pid, "/task/" + std::to_string(shell.pid) + "/children"));
  char text[4096];
  ProcessSample sample;
  for (auto _ : state) {
    benchmark::DoNotOptimize(reader.read(sample));
    benchmark::DoNotOptimize(pread(children, text, sizeof text, 0));
  }
  close(children);
  reader.close();
  end_tree(shell);
}

}  // namespace

// Three descriptors a member: ten thousand members need more than a usual hard limit of 20,000
// or so, which root may raise for the benchmark (the program itself only goes up to the hard
// limit, and reads what does not fit by path).
const bool descriptors_raised = [] {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max >= 65536) return false;
  const rlimit wider{65536, 65536};
  return setrlimit(RLIMIT_NOFILE, &wider) == 0;
}();

BENCHMARK(BM_TreeSample)->Arg(1)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorSameFiles)
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorAsBefore)->Arg(1)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PidPlusChildrenFile)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
