// The CPU figure a sample publishes. A process's clock read from another processor moves in
// steps of the kernel's tick, and the time a member used after its last reading shows only when
// it is reaped: either can put more CPU time into one sample than its threads could have used in
// it. What exceeds that is carried into the next samples instead of being published as a spike,
// so that no figure is impossible and the CPU seconds still add up.
#pragma once

struct CpuCarry {
  // The CPU seconds to publish for a sample that gained `gained_s` over `span_s` seconds, in
  // which at most `cpus` processors' worth could run; the rest waits for the next samples.
  double publish(double gained_s, double span_s, double cpus);
  double carried_s = 0;
};

// The processors' worth that could run in a sample: its threads, at most the processors online
// (at least one of each).
double runnable_cpus(long threads, long online_processors);
