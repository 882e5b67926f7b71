// The window's echo of every action on standard output and standard error, as the console mode
// prints it. A window must outlive its terminal: when the reader of either stream has gone, the
// echo is lost instead of the write's SIGPIPE ending the program.
#pragma once

#include "recorder/run_result.h"

// RunResult::print with SIGPIPE held back on the calling thread; a SIGPIPE the writes raised is
// taken before the thread's signal mask is restored, so it is never delivered.
void echo_on_console(const RunResult& result);
