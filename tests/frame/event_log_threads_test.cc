// The event log written from several threads at once, as the window's worker and the exit-time
// shutdown do. Labelled "threads": the tsan preset runs it under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "frame/event_log.h"
#include "tests/support/in_child.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"

namespace {

const std::vector<std::string> columns = {"process_count", "procs_running"};
const std::string header = "timestamp,app,event,process_count,procs_running";

int shutdown_rows(const std::vector<std::string>& lines) {
  int n = 0;
  for (const std::string& line : lines)
    n += matches(line, timestamp_pattern + ",sparkrec,shutdown,,");
  return n;
}

}  // namespace

TEST(EventLogThreads, ConcurrentRowsAndShutdownNeverTear) {
  constexpr int writers = 4;
  constexpr int rows_per_writer = 500;
  constexpr int rows_before_shutdown = 600;
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  std::string path = dir.file("run.csv");
  // The process-wide log opens once per process: a child of its own.
  ChildOutcome child = in_child([&] {
    std::string message;
    if (!event_log.open(path, "sparkrec", columns, message)) return 1;
    std::atexit(event_log_shutdown);
    std::atomic<int> written{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
      threads.emplace_back([w, &written] {
        for (int seq = 0; seq < rows_per_writer; ++seq) {
          std::lock_guard<std::mutex> lock(event_log_mutex);
          event_log.append({std::to_string(w), std::to_string(seq)}, "sample");
          ++written;
        }
      });
    }
    threads.emplace_back([&written] {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (written < rows_before_shutdown && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
      event_log_shutdown();
    });
    for (std::thread& t : threads) t.join();
    return 0;
  });
  ASSERT_EQ(child.exit_code, 0) << child.err;
  EXPECT_EQ(child.err, "");  // ThreadSanitizer reports land here

  std::string text = read_whole_file(path);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::vector<std::string> lines = lines_of(text);
  ASSERT_GE(lines.size(), 2u + rows_before_shutdown);
  EXPECT_EQ(lines.front(), header);
  EXPECT_PRED2(matches, lines.back(), timestamp_pattern + ",sparkrec,shutdown,,");
  EXPECT_EQ(shutdown_rows(lines), 1);

  // Every row whole, and each writer's rows a gapless run from 0: none lost, none torn.
  std::regex sample(timestamp_pattern + R"(,sparkrec,sample,(\d+),(\d+))");
  std::map<int, int> next_seq;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, sample)) << "line " << i << ": " << lines[i];
    int w = std::stoi(m[1]);
    int seq = std::stoi(m[2]);
    EXPECT_EQ(seq, next_seq[w]) << "writer " << w;
    next_seq[w] = seq + 1;
  }
}
