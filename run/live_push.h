// The live pushes of an --until-exit recording with --push: on a thread of their own, so that
// a slow or silent gateway never delays a sample. The sampling thread only hands over the
// latest figures (a copy under a lock); the thread pushes them at once and then every period,
// each push bounded in time. Stopping abandons a push still under way (the push at the end
// replaces it anyway) and joins the thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "saved/live_prom.h"

struct LivePush {
  // Starts the thread; false (no live pushes) when the system refuses one, with the reason in
  // first_failure.
  bool start(const std::string& url, double every_seconds, double timeout_seconds,
             const std::optional<std::string>& command);
  // From the sampling thread, after each sample.
  void update(const LiveFigures& figures);
  // Ends the thread; afterwards the counts below hold.
  void stop();
  ~LivePush() { stop(); }
  bool running() const { return thread.joinable(); }

  int pushes = 0;             // that were tried to the end
  int failures = 0;           // of those
  std::string first_failure;  // its reason

 private:
  void run();
  std::string url;
  std::optional<std::string> command;
  double every_seconds = 15;
  double timeout_seconds = 5;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable wake;
  LiveFigures latest;
  bool has_figures = false;
  bool stopping = false;
  std::atomic<bool> abandon{false};
};
