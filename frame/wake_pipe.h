// The self-pipe that lets a signal handler wake a thread waiting in poll: the handler writes a
// byte to the write end, the waiter polls the read end. A signal that comes just before the wait
// begins leaves its byte in the pipe, so it still ends the wait.
#pragma once

// Both ends -1 while there is no pipe (none made yet, or pipe2 failed).
struct WakePipe {
  int read_end = -1;
  int write_end = -1;
};

// Makes the pipe, close-on-exec and non-blocking at both ends. False (both ends -1) on failure.
bool open_wake_pipe(WakePipe& pipe);

// Writes one byte to the write end, if there is one. Async-signal-safe, and errno is left as it
// was, so a signal handler may call it. A full pipe wakes the waiter as well.
void notify_wake_pipe(const WakePipe& pipe);

// Reads what is in the pipe, so that the next wait waits again.
void drain_wake_pipe(const WakePipe& pipe);
