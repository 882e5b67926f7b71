// Waiting for a condition on a shared, noisy machine: poll it until it holds or a generous
// time-out passes. Never a fixed sleep standing in for the condition itself.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

inline bool wait_until(const std::function<bool()>& condition, double timeout_seconds = 30.0) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
  while (true) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
