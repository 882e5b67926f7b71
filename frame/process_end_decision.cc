#include "frame/process_end_decision.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<int> end_decided{0};
static_assert(std::atomic<int>::is_always_lock_free);  // a signal handler stores it
std::mutex start_mutex;
// The thread that holds the permit may itself come to end the process (a fault met meanwhile):
// it must not wait for itself.
thread_local bool holding_permit = false;

}  // namespace

void mark_process_end() { end_decided.store(1); }

void decide_process_end() {
  end_decided.store(1);
  if (holding_permit) return;
  // Once we have the lock, a start that checked before the mark has made its process.
  const std::lock_guard<std::mutex> wait_out_the_start(start_mutex);
}

bool process_end_decided() { return end_decided.load() != 0; }

CommandStartPermit::CommandStartPermit() {
  start_mutex.lock();
  holding_permit = true;
  granted = end_decided.load() == 0;
}

CommandStartPermit::~CommandStartPermit() {
  holding_permit = false;
  start_mutex.unlock();
}

void forget_process_end() { end_decided.store(0); }
