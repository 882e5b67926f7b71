// The reader of standard output, watched while a console run samples: when it goes away (the
// far end of a pipe closed, a socket's peer gone), nothing of the report can reach it any more,
// so sampling ends at once instead of running its full length for nobody. The run then ends as
// it does on any closed pipe: the command's tree stopped, the log's rows written, and the
// report's write failing with EPIPE (run_result.h).
//
// Only a pipe or a socket is watched: a terminal's end comes as SIGHUP, and a file has no
// reader to lose. The watch costs no call of its own per sample: the descriptor joins the poll
// the sample clock waits in (sample_clock.h).
#pragma once

// Decides, once, whether standard output is watched from now on. Only the console entry calls
// it: the window's recordings go on whatever becomes of its console echo.
void watch_standard_output();

// The descriptor to poll for its reader's going (with no events asked for: POLLERR, POLLHUP or
// POLLNVAL say it), or -1 when standard output is not watched.
int watched_output_fd();
