// The window's echo of every action on standard output and standard error, as the console mode
// prints it. A window must outlive its terminal and its readers: the echo is written by a thread
// of its own from a bounded queue, so that the event loop never waits for a reader that has
// stopped reading (`sparkrec | sleep 600`). What does not fit in the queue is dropped, and once
// the reader has taken everything queued one line on standard error counts it. When the reader
// of either stream has gone, the echo is lost instead of the write's SIGPIPE ending the program.
#pragma once

#include <string>

#include "recorder/run_result.h"

// The text for standard output and then the lines for standard error, queued as RunResult::print
// would write them; never blocks on a reader.
void echo_on_console(const RunResult& result);

// Gives the writer a moment to empty the queue before the process ends: returns once it is
// empty, or when the reader has taken nothing for half a second.
void drain_console_echo();

// The line that counts the bytes dropped while the reader did not keep up.
std::string dropped_echo_line(unsigned long long bytes);
