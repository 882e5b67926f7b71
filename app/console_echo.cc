// One writer thread, started with the first echo, takes pieces (bytes for one descriptor) from a
// queue in order and writes them straight to the descriptor, never through stdio, whose buffers
// and locks an exit would then have to wait for. The queue and the thread live until the process
// ends; the thread blocks every signal, so that handlers keep running where they did.
#include "app/console_echo.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "frame/format_message.h"

namespace {

using Clock = std::chrono::steady_clock;

// A window's echo is a few kB per action: this holds hundreds of them.
constexpr size_t queue_limit = 1 << 20;
constexpr auto drain_patience = std::chrono::milliseconds(500);

struct Piece {
  int fd = -1;
  std::string bytes;
};

struct EchoQueue {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Piece> pieces;
  size_t queued_bytes = 0;  // in `pieces` and in the piece being written
  unsigned long long dropped_bytes = 0;
  Clock::time_point last_progress;  // a byte written, or a piece queued into an idle queue
};

// Never destroyed: the writer may still be in a write when the process ends.
EchoQueue& echo_queue() {
  static EchoQueue* queue = new EchoQueue;
  return *queue;
}

void take_pending_sigpipe() {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  const timespec no_wait{0, 0};
  while (sigtimedwait(&pipe_signal, nullptr, &no_wait) == SIGPIPE) {
  }
}

// The whole piece, or as much as the reader takes before it goes; the error of a failed write, or
// 0. A descriptor set non-blocking by whoever shares it is waited on instead.
int write_piece(const Piece& piece) {
  EchoQueue& queue = echo_queue();
  const char* at = piece.bytes.data();
  size_t left = piece.bytes.size();
  while (left > 0) {
    const ssize_t n = write(piece.fd, at, left);
    if (n > 0) {
      at += n;
      left -= static_cast<size_t>(n);
      std::lock_guard<std::mutex> lock(queue.mutex);
      queue.last_progress = Clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{piece.fd, POLLOUT, 0};
      poll(&ready, 1, -1);
      continue;
    }
    return n < 0 ? errno : EIO;
  }
  return 0;
}

void write_echo() {
  EchoQueue& queue = echo_queue();
  for (;;) {
    Piece piece;
    {
      std::unique_lock<std::mutex> lock(queue.mutex);
      queue.changed.wait(lock, [&] { return !queue.pieces.empty(); });
      piece = std::move(queue.pieces.front());
      queue.pieces.pop_front();
    }
    const int error = write_piece(piece);
    take_pending_sigpipe();
    // A reader that has gone loses the echo quietly; any other failure is said once per piece.
    if (error != 0 && error != EPIPE && piece.fd == STDOUT_FILENO)
      write_piece({STDERR_FILENO, format_message("sparkrec: write error: %s\n",
                                                 std::strerror(error))});
    std::lock_guard<std::mutex> lock(queue.mutex);
    queue.queued_bytes -= piece.bytes.size();
    if (queue.pieces.empty() && queue.dropped_bytes > 0) {
      Piece count{STDERR_FILENO, dropped_echo_line(queue.dropped_bytes) + "\n"};
      queue.dropped_bytes = 0;
      queue.queued_bytes += count.bytes.size();
      queue.pieces.push_back(std::move(count));
    }
    queue.changed.notify_all();
  }
}

// Started once; false when no thread could be made, and the echo is then written in place.
bool writer_started() {
  static const bool started = [] {
    sigset_t all, previous;
    sigfillset(&all);
    // Blocked from its first instruction on: the mask is inherited.
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    bool made = true;
    try {
      std::thread(write_echo).detach();
    } catch (const std::system_error&) {
      made = false;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (made) std::atexit(drain_console_echo);
    return made;
  }();
  return started;
}

void queue_piece(int fd, std::string bytes) {
  if (bytes.empty()) return;
  EchoQueue& queue = echo_queue();
  std::lock_guard<std::mutex> lock(queue.mutex);
  if (queue.queued_bytes + bytes.size() > queue_limit) {
    queue.dropped_bytes += bytes.size();
    return;
  }
  if (queue.queued_bytes == 0) queue.last_progress = Clock::now();
  queue.queued_bytes += bytes.size();
  queue.pieces.push_back({fd, std::move(bytes)});
  queue.changed.notify_all();
}

// RunResult::print's way, for when no writer thread could be made: SIGPIPE held back on this
// thread and taken before its mask is restored.
void print_in_place(const RunResult& result) {
  sigset_t pipe_signal, previous;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  result.print();
  if (sigismember(&previous, SIGPIPE)) return;  // held back by the caller already: leave it
  take_pending_sigpipe();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

std::string dropped_echo_line(unsigned long long bytes) {
  return format_message("sparkrec: %llu bytes of console output dropped (nobody was reading)",
                        bytes);
}

void echo_on_console(const RunResult& result) {
  if (!writer_started()) {
    print_in_place(result);
    return;
  }
  std::string lines;
  for (const std::string& line : result.lines) lines += line + "\n";
  queue_piece(STDOUT_FILENO, result.text);
  queue_piece(STDERR_FILENO, std::move(lines));
}

void drain_console_echo() {
  EchoQueue& queue = echo_queue();
  const Clock::time_point begun = Clock::now();
  std::unique_lock<std::mutex> lock(queue.mutex);
  while (queue.queued_bytes > 0) {
    const Clock::time_point since = std::max(begun, queue.last_progress);
    if (Clock::now() - since >= drain_patience) return;
    queue.changed.wait_until(lock, since + drain_patience);
  }
}
