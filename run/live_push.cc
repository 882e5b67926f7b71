#include "run/live_push.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <system_error>

#include "run/pushgateway.h"
#include "saved/prom_text.h"

// A period the clock's ticks can hold: a year.
constexpr double longest_period_seconds = 365.0 * 24 * 3600;

bool LivePush::start(const std::string& push_url, double every, double timeout,
                     const std::optional<std::string>& recorded_command) {
  url = push_url;
  command = recorded_command;
  every_seconds = every;
  timeout_seconds = timeout;
  // The stop signals are the sampling thread's to take: this thread blocks them all.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  try {
    thread = std::thread([this] { run(); });
  } catch (const std::system_error& error) {
    first_failure = std::string("cannot start a thread for the live pushes: ") + error.what();
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return thread.joinable();
}

void LivePush::update(const LiveFigures& figures) {
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(mutex);
    latest = figures;
    first = !has_figures;
    has_figures = true;
  }
  // Only the first figures wake the thread; later ones wait for the next push's time.
  if (first) wake.notify_one();
}

void LivePush::stop() {
  if (!thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
  }
  abandon = true;
  wake.notify_one();
  thread.join();
}

void LivePush::run() {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(std::min(every_seconds, longest_period_seconds)));
  std::unique_lock<std::mutex> lock(mutex);
  wake.wait(lock, [this] { return stopping || has_figures; });
  Clock::time_point next = Clock::now();
  while (!stopping) {
    const LiveFigures figures = latest;
    lock.unlock();
    std::string body, reason;
    bool abandoned = false;
    bool pushed = prom_text([&](FILE* out) { write_live_prom(figures, command, out); }, body);
    if (!pushed)
      reason = "out of memory";
    else
      pushed = push_metrics(url, body, timeout_seconds, &abandon, abandoned, reason);
    lock.lock();
    if (abandoned) break;
    ++pushes;
    if (!pushed && failures++ == 0) first_failure = reason;
    // On a fixed grid; after a push that took longer than the period, the next one a period on.
    next += period;
    const Clock::time_point now = Clock::now();
    if (next <= now) next = now + period;
    wake.wait_until(lock, next, [this] { return stopping; });
  }
}
