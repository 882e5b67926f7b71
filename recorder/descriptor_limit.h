// A tree of thousands of processes keeps three files open for each member: past the usual soft
// limit of 1,024 descriptors the reader raises it to the hard limit, for this process only.
#pragma once

// Raises the soft RLIMIT_NOFILE to the hard one, once; false when it was raised already or
// cannot be.
bool raise_descriptor_limit();

// Puts back the soft limit this process started with. Async-signal-safe: a forked child calls it
// before its exec, so that a started command gets the limit it would have had.
void restore_descriptor_limit();
