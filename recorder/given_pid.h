// A process given by its id (--pid), looked at before it is sampled: one that /proc hides or
// refuses (a mount with hidepid, another user's process) and one that has ended but is not yet
// reaped (a zombie, which has no memory and gains no time) are said so plainly, instead of a
// run that ends with no samples or one that samples nothing for its full count. A process whose
// leader thread has ended while other threads run on is no zombie: it is recorded.
#pragma once

#include <string>

// False with the line for standard error in `message`: "sparkrec: cannot read process N:
// Permission denied" or "sparkrec: process N has ended (a zombie not yet reaped by its parent)".
// True for a process that can be read, and for one that is not there at all (that is left to
// the run's "no samples" line).
bool check_given_pid(int pid, std::string& message);
