/*
 * Keeps the parallel series of a recording in step and within a bound. A sample enters through
 * add_sample, which adds it to a last point that is still short, or opens a new point, pairing up
 * the existing ones first when the bound is reached. Pair merging, gathering and folding share the
 * arithmetic in combine. How many samples the last point holds is not stored but derived from
 * sample_count, point_count and samples_per_point, so these three must change together. The
 * remaining functions adjust or sum up the points held.
 */
#include "recorder/recording_points.h"

#include <algorithm>

namespace {

// 0 means no override. add_sample does not read this; it obeys the limit its caller passes.
int limit_for_tests = 0;

void push_point(Recording& recording, const TakenSample& sample) {
  recording.cpu.push_back(sample.cpu_percent);
  recording.rss_kb.push_back(sample.rss_kb);
  recording.rss_mb.push_back(static_cast<double>(sample.rss_kb) / 1024.0);
  recording.elapsed_s.push_back(sample.elapsed_s);
  recording.processes.push_back(sample.processes);
  recording.cpu_span_s.push_back(sample.cpu_span_s);
  recording.cpu_bound.push_back(sample.cpu_bound);
  ++recording.point_count;
}

// Figures of a later sample or point into point `into`, which keeps its time.
void combine(Recording& recording, size_t into, double cpu, double cpu_span_s, double cpu_bound,
             long rss_kb, int processes) {
  const double span = recording.cpu_span_s[into] + cpu_span_s;
  // Weights by the spans, so that percent times seconds adds up: 50 % over 1 s with 100 % over 3 s
  // gives 87.5 % over 4 s. When neither figure covers any time there is no weight to divide by,
  // and the larger one stands. The lambda reads the old span of `into`, so the new one may be
  // stored only after both means are taken.
  const auto weighted = [&](double a, double b) {
    return span > 0 ? (a * recording.cpu_span_s[into] + b * cpu_span_s) / span : std::max(a, b);
  };
  recording.cpu[into] = weighted(recording.cpu[into], cpu);
  recording.cpu_bound[into] = weighted(recording.cpu_bound[into], cpu_bound);
  recording.cpu_span_s[into] = span;
  // Both RSS series change under the one test, so the megabytes always belong to the kilobytes
  // kept.
  if (rss_kb > recording.rss_kb[into]) {
    recording.rss_kb[into] = rss_kb;
    recording.rss_mb[into] = static_cast<double>(rss_kb) / 1024.0;
  }
  recording.processes[into] = std::max(recording.processes[into], processes);
}

void move_point(Recording& recording, size_t to, size_t from) {
  recording.cpu[to] = recording.cpu[from];
  recording.rss_kb[to] = recording.rss_kb[from];
  recording.rss_mb[to] = recording.rss_mb[from];
  recording.elapsed_s[to] = recording.elapsed_s[from];
  recording.processes[to] = recording.processes[from];
  recording.cpu_span_s[to] = recording.cpu_span_s[from];
  recording.cpu_bound[to] = recording.cpu_bound[from];
}

// Points 2i and 2i + 1 become point i; an odd last point stays alone, now short of samples.
void merge_in_pairs(Recording& recording) {
  // Works in place: `kept` never runs ahead of `i`, so no point is overwritten before it has been
  // read. Five points become three, from 0 with 1, 2 with 3, and 4 alone.
  const size_t points = static_cast<size_t>(recording.point_count);
  size_t kept = 0;
  for (size_t i = 0; i < points; i += 2, ++kept) {
    move_point(recording, kept, i);
    if (i + 1 < points)
      combine(recording, kept, recording.cpu[i + 1], recording.cpu_span_s[i + 1],
              recording.cpu_bound[i + 1], recording.rss_kb[i + 1], recording.processes[i + 1]);
  }
  for (auto* series : {&recording.cpu, &recording.rss_mb, &recording.elapsed_s,
                       &recording.cpu_span_s, &recording.cpu_bound})
    series->resize(kept);
  recording.rss_kb.resize(kept);
  recording.processes.resize(kept);
  recording.point_count = static_cast<int>(kept);
  recording.samples_per_point *= 2;
}

// Room for the next point: the series grow by doubling, but never past the bound.
void make_room(Recording& recording, int limit) {
  // The capacity of `cpu` stands for all the series, since reserve_points grows them together.
  // From empty the steps are 1024, 2048 and so on; with a limit of 1000000 the step after 524288
  // is 1000000, not 1048576.
  const size_t capacity = recording.cpu.capacity();
  if (static_cast<size_t>(recording.point_count) < capacity) return;
  reserve_points(recording, std::min<size_t>(static_cast<size_t>(std::max(limit, 1)),
                                             std::max<size_t>(1024, 2 * capacity)));
}

}  // namespace

int recording_point_limit() {
  return limit_for_tests > 0 ? limit_for_tests : max_recording_points;
}

void set_recording_point_limit_for_tests(int limit) { limit_for_tests = limit > 0 ? limit : 0; }

void reserve_points(Recording& recording, size_t points) {
  recording.cpu.reserve(points);
  recording.rss_mb.reserve(points);
  recording.rss_kb.reserve(points);
  recording.elapsed_s.reserve(points);
  recording.processes.reserve(points);
  recording.cpu_span_s.reserve(points);
  recording.cpu_bound.reserve(points);
}

bool add_sample(Recording& recording, const TakenSample& sample, int limit) {
  // Whether the last point stands for fewer samples than the others, before this sample.
  const auto last_is_short = [&] {
    if (recording.point_count == 0) return false;
    // All points but the last are full, so what they do not account for is in the last one.
    const long long in_last =
        recording.sample_count -
        static_cast<long long>(recording.point_count - 1) * recording.samples_per_point;
    return in_last < recording.samples_per_point;
  };
  bool merged = false;
  bool into_last = last_is_short();
  // With a limit of 4, sample 5 merges four points into two full ones and opens a third; sample 6
  // joins that third point, and sample 7 opens a fourth.
  if (!into_last && recording.point_count >= std::max(limit, 1)) {
    merge_in_pairs(recording);
    merged = true;
    // Asked again because an odd number of points leaves a short last one: with a limit of 3,
    // sample 4 joins the point that holds only sample 3.
    into_last = last_is_short();
  }
  // Counted only after the checks above, which need the number of samples already in the points.
  ++recording.sample_count;
  recording.last_sample_s = sample.elapsed_s;
  if (into_last) {
    combine(recording, static_cast<size_t>(recording.point_count - 1), sample.cpu_percent,
            sample.cpu_span_s, sample.cpu_bound, sample.rss_kb, sample.processes);
  } else {
    make_room(recording, limit);
    push_point(recording, sample);
  }
  return merged;
}

void fold_into_last_point(Recording& recording, const TakenSample& sample) {
  // With no point to take it, the sample is dropped and last_sample_s stays as it was.
  if (recording.point_count == 0) return;
  recording.last_sample_s = sample.elapsed_s;
  combine(recording, static_cast<size_t>(recording.point_count - 1), sample.cpu_percent,
          sample.cpu_span_s, sample.cpu_bound, sample.rss_kb, sample.processes);
}

double spread_into_points(Recording& recording, double seconds) {
  const size_t points =
      std::min(static_cast<size_t>(recording.point_count), recording.cpu_bound.size());
  for (size_t i = points; i-- > 0 && seconds > 0;) {
    const double span = recording.cpu_span_s[i];
    // Room is in CPU seconds: a bound of 400 % with 150 % used over 0.5 s leaves 1.25 s. Putting
    // 0.5 s there raises the figure by 100 to 250 %. A point without a span, or with an unknown
    // bound of 0, has no room and is passed over.
    const double room = (recording.cpu_bound[i] - recording.cpu[i]) / 100.0 * span;
    if (span <= 0 || room <= 0) continue;
    const double put = std::min(room, seconds);
    recording.cpu[i] += put * 100.0 / span;
    seconds -= put;
  }
  return std::max(0.0, seconds);
}

bool fill_unread_rss(Recording& recording, long fallback_kb) {
  const size_t points = static_cast<size_t>(recording.point_count);
  size_t unread = 0;
  while (unread < points && recording.rss_kb[unread] == 0) ++unread;
  // Readings of 0, 0, 2048 kB become 2048 three times; a zero after the first real figure is left
  // alone.
  const long kb = unread < points ? recording.rss_kb[unread] : fallback_kb;
  if (unread == 0 || kb <= 0) return false;
  for (size_t i = 0; i < unread; ++i) {
    recording.rss_kb[i] = kb;
    recording.rss_mb[i] = static_cast<double>(kb) / 1024.0;
  }
  return true;
}

long recording_largest_rss_kb(const Recording& recording) {
  long largest = recording.reaped_largest_rss_kb;
  for (const NameUsage& name : recording.names) largest = std::max(largest, name.largest_rss_kb);
  return largest;
}

long long point_first_sample(const Recording& recording, int point) {
  // Points count from 0 and samples from 1: at 4 samples per point, point 2 starts with sample 9.
  return static_cast<long long>(point) * recording.samples_per_point + 1;
}

double recording_cpu_seconds(const Recording& recording) {
  double seconds = 0;
  const size_t points =
      std::min(static_cast<size_t>(recording.point_count), recording.cpu_span_s.size());
  // A point at 50 % over 2 s adds one CPU second; one with a span of 0 adds nothing.
  for (size_t i = 0; i < points; ++i) seconds += recording.cpu[i] / 100.0 * recording.cpu_span_s[i];
  return seconds;
}
