// The pause between two samples as a nanosleep time span.
#pragma once

#include <time.h>

// Whole seconds truncated toward zero, the fraction in nanoseconds. A span too long for time_t
// becomes the longest one it holds; a value that is not above 0 (or NaN) becomes no pause.
timespec sleep_span(double seconds);
