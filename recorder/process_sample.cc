/*
 * Turns /proc text and a CPU clock into samples of CPU time and resident memory. The parsers touch
 * no files; read_text_from_start fetches the text for them, and ProcessSampleReader joins the two.
 * Its open() must succeed before read(), and settles whether CPU time comes from the clock or from
 * stat ticks. Each read() then takes the clock, the statm text and, where needed, the stat text,
 * moving to another thread's statm when the leader's shows no memory. The reader's methods share
 * two text buffers, so a later read overwrites an earlier text.
 */
#include "recorder/process_sample.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "recorder/open_proc_file.h"
#include "recorder/other_threads.h"

bool parse_stat_line(const char* line, uint64_t& utime, uint64_t& stime) {
  const char* name_end = std::strrchr(line, ')');
  // The fields start two characters after ')': never step past the end of a cut-off line.
  if (name_end == nullptr || name_end[1] == '\0') return false;
  unsigned long long user = 0;
  unsigned long long system = 0;
  int converted = std::sscanf(name_end + 2,
                              " %*c"                 /* (3) state */
                              " %*d %*d %*d %*d %*d" /* (4) ppid .. (8) tpgid */
                              " %*u %*u %*u %*u %*u" /* (9) flags .. (13) cmajflt */
                              " %llu %llu",          /* (14) utime, (15) stime */
                              &user, &system);
  // Conversions marked with * are not counted, so 2 means that both utime and stime were read.
  if (converted < 2) return false;
  utime = user;
  stime = system;
  return true;
}

// One unsigned decimal field after blanks; false when there is none.
static bool next_number(const char*& at, unsigned long long& value) {
  while (*at == ' ') ++at;
  if (*at < '0' || *at > '9') return false;
  unsigned long long v = 0;
  while (*at >= '0' && *at <= '9') v = v * 10 + static_cast<unsigned>(*at++ - '0');
  value = v;
  return true;
}

// One signed decimal field (ppid and the counts of reaped time are printed as signed).
static bool next_signed(const char*& at, long long& value) {
  while (*at == ' ') ++at;
  bool negative = *at == '-';
  if (negative) ++at;
  unsigned long long magnitude = 0;
  if (!next_number(at, magnitude)) return false;
  // Capped at the largest long long, so that the cast and the negation below cannot overflow.
  if (magnitude > 0x7FFFFFFFFFFFFFFFull) magnitude = 0x7FFFFFFFFFFFFFFFull;
  value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  return true;
}

bool parse_stat_fields(const char* text, StatFields& fields) {
  const char* name_end = std::strrchr(text, ')');
  if (name_end == nullptr || name_end[1] == '\0') return false;
  const char* at = name_end + 1;
  while (*at == ' ') ++at;
  if (*at == '\0') return false;
  fields.state = *at++;  // (3) state
  long long ppid = 0;
  if (!next_signed(at, ppid)) return false;  // (4) ppid
  long long skipped_signed = 0;
  unsigned long long skipped = 0;
  // These go through the signed reader because tpgid is -1 for a process without a terminal, which
  // next_number would refuse.
  for (int field = 5; field <= 8; ++field)  // (5) pgrp .. (8) tpgid
    if (!next_signed(at, skipped_signed)) return false;
  for (int field = 9; field <= 13; ++field)  // (9) flags .. (13) cmajflt
    if (!next_number(at, skipped)) return false;
  unsigned long long utime = 0, stime = 0;
  long long cutime = 0, cstime = 0, priority = 0, nice = 0, threads = 0, itrealvalue = 0;
  unsigned long long starttime = 0;
  if (!next_number(at, utime) || !next_number(at, stime) ||    // (14), (15)
      !next_signed(at, cutime) || !next_signed(at, cstime) ||  // (16), (17)
      !next_signed(at, priority) || !next_signed(at, nice) ||  // (18), (19)
      !next_signed(at, threads) ||                             // (20) num_threads
      !next_signed(at, itrealvalue) ||                         // (21) itrealvalue
      !next_number(at, starttime))                             // (22) starttime
    return false;
  // Set only after the whole line has parsed: a failure further up leaves these fields as they
  // were, though state may already have changed.
  fields.ppid = static_cast<int>(ppid);
  fields.utime = utime;
  fields.stime = stime;
  // The target is unsigned, so a negative count would become a huge one; it is stored as 0.
  fields.cutime = cutime > 0 ? static_cast<uint64_t>(cutime) : 0;
  fields.cstime = cstime > 0 ? static_cast<uint64_t>(cstime) : 0;
  fields.num_threads = static_cast<long>(threads);
  fields.starttime = starttime;
  return true;
}

// Taking the outermost pair keeps parentheses inside the name: "7 (a (b)) S" gives "a (b)". The
// result points into the text, so it must be copied before that buffer is read into again.
std::string_view parse_stat_comm(const char* text) {
  const char* open = std::strchr(text, '(');
  const char* close = std::strrchr(text, ')');
  if (open == nullptr || close == nullptr || close < open) return {};
  return std::string_view(open + 1, static_cast<size_t>(close - open - 1));
}

uint64_t ticks_to_ns(uint64_t ticks) {
  static const uint64_t ns_per_tick = [] {
    long hz = sysconf(_SC_CLK_TCK);
    // At 100 ticks per second a tick is 10,000,000 ns, so 250 ticks make 2.5 s. The same 100 is
    // used when sysconf gives no positive answer.
    return static_cast<uint64_t>(1000000000L / (hz > 0 ? hz : 100));
  }();
  return ticks * ns_per_tick;
}

bool parse_statm_rss_kb(const char* text, long page_kb, long& rss_kb) {
  const char* at = text;
  unsigned long long size = 0, resident = 0;
  if (!next_number(at, size) || !next_number(at, resident)) return false;  // size, resident
  // Must come before the division below, which a page size of 0 would break.
  if (page_kb <= 0) return false;
  // The most pages whose size in kB still fits a long; larger counts are held to it. With 4 kB
  // pages, 300 pages give 1200 kB.
  const unsigned long long most = static_cast<unsigned long long>(LONG_MAX / page_kb);
  rss_kb = static_cast<long>(resident < most ? resident : most) * page_kb;
  return true;
}

long page_size_kb() {
  static const long kb = [] {
    long bytes = sysconf(_SC_PAGESIZE);
    return bytes >= 1024 ? bytes / 1024 : 4;
  }();
  return kb;
}

bool parse_status_line(const char* line, long& rss_kb) {
  if (std::strncmp(line, "VmRSS:", 6) != 0) return false;
  long value = 0;
  // A "VmRSS:" line without a number still returns true, with rss_kb left unchanged.
  if (std::sscanf(line, "VmRSS: %ld", &value) == 1) rss_kb = value;
  return true;
}

long parse_status_rss_kb(std::string_view status_text) {
  long rss_kb = 0;
  while (!status_text.empty()) {
    size_t end = status_text.find('\n');
    // Counting the newline makes every pass consume at least one byte, even on an empty line, so
    // the loop ends; a last line without one takes all that remains.
    size_t length = end == std::string_view::npos ? status_text.size() : end + 1;
    std::string_view line = status_text.substr(0, length);
    // Only the one line that matters is copied: sscanf needs it NUL-terminated.
    if (line.starts_with("VmRSS:")) {
      char copy[512];
      // Leaves room for the NUL: a line of 600 bytes is cut to 511.
      size_t kept = line.size() < sizeof copy ? line.size() : sizeof copy - 1;
      std::memcpy(copy, line.data(), kept);
      copy[kept] = '\0';
      parse_status_line(copy, rss_kb);
    }
    status_text.remove_prefix(length);
  }
  return rss_kb;
}

// Longer texts are cut here: the fields read from them come early in both files.
constexpr size_t largest_text = 1 << 20;

bool read_text_from_start(int fd, std::string& text, size_t& length) {
  // An empty string would make the size - 1 below wrap around to a huge count.
  if (text.size() < 64) text.resize(64);
  while (true) {
    ssize_t n = pread(fd, text.data(), text.size() - 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    length = static_cast<size_t>(n);
    // A read that fills the buffer may have been cut, so it is repeated from offset 0 in one twice
    // the size: 255 bytes read into 256 lead to another try with 512.
    if (length < text.size() - 1 || text.size() >= largest_text) break;
    text.resize(text.size() * 2);
  }
  // The string keeps its buffer size, so only length tells where the text ends.
  text[length] = '\0';
  return true;
}

bool read_cpu_clock_ns(clockid_t clock, uint64_t& ns) {
  timespec now{};
  if (clock_gettime(clock, &now) != 0) return false;
  ns = static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
  return true;
}

bool statm_without_memory(const char* text) {
  const char* at = text;
  unsigned long long size = 0;
  // A text without a leading number gives false, so an unreadable one is not taken for a task
  // without memory.
  return next_number(at, size) && size == 0;
}

bool ProcessSampleReader::follow_live_thread() {
  return take_other_thread_file(pid, "statm", [&](int fd) {
    size_t length = 0;
    if (!read_text_from_start(fd, statm_text, length) ||
        statm_without_memory(statm_text.c_str()))
      return false;
    ::close(statm_fd);
    // The old descriptor is replaced only once a thread with memory is found; rejected ones are
    // closed by take_other_thread_file. Each candidate's text lands in statm_text, which is why
    // read() fetches it again afterwards.
    statm_fd = fd;
    return true;
  });
}

bool ProcessSampleReader::open(int pid_to_read) {
  close();
  pid = pid_to_read;
  stat_fd = open_proc_file(pid, "stat");
  statm_fd = open_proc_file(pid, "statm");
  if (stat_fd < 0 || statm_fd < 0) {
    // One of the two may have opened; closing both keeps is_open(), which looks at stat_fd alone,
    // from reporting a half-open reader.
    close();
    return false;
  }
  stat_text.resize(2048);
  statm_text.resize(256);
  size_t length = 0;
  if (read_text_from_start(stat_fd, stat_text, length)) comm = parse_stat_comm(stat_text.c_str());
  uint64_t ns = 0;
  // A trial read decides for the whole time the reader is open, so that the samples of one process
  // do not mix clock time with ticks.
  clock_usable =
      use_cpu_clock && clock_getcpuclockid(pid, &clock) == 0 && read_cpu_clock_ns(clock, ns);
  return true;
}

bool ProcessSampleReader::read(ProcessSample& sample) {
  if (!is_open()) return false;
  size_t length = 0;
  uint64_t cpu_ns = 0;
  // The clock first: the statm read after it fails if the pid was no longer this process's.
  if (clock_usable && !read_cpu_clock_ns(clock, cpu_ns)) return false;
  long rss_kb = 0;
  bool read_memory = read_text_from_start(statm_fd, statm_text, length);
  // A leader that ended before the other threads, or the thread read instead that has ended
  // since: the process lives on as long as one of its threads does. The leader's stat, read
  // after, fails once the process is reaped, so that a thread found under a pid taken anew is
  // never counted.
  if (((read_memory && statm_without_memory(statm_text.c_str())) || (!read_memory && on_thread)) &&
      follow_live_thread() && read_text_from_start(stat_fd, stat_text, length)) {
    // From now on a failing statm read may mean only that this thread has ended, so the next
    // read() looks for another before giving up.
    on_thread = true;
    read_memory = read_text_from_start(statm_fd, statm_text, length);
  }
  if (!read_memory || !parse_statm_rss_kb(statm_text.c_str(), page_size_kb(), rss_kb))
    return false;
  if (!clock_usable) {
    uint64_t utime = 0;
    uint64_t stime = 0;
    if (!read_text_from_start(stat_fd, stat_text, length) ||
        !parse_stat_line(stat_text.c_str(), utime, stime))
      return false;
    // At 100 ticks per second, 120 user and 30 system ticks give 1,500,000,000 ns.
    cpu_ns = ticks_to_ns(utime + stime);
  }
  // Written only when both figures are known, so a failed read leaves the caller's sample
  // untouched.
  sample.cpu_ns = cpu_ns;
  sample.rss_kb = rss_kb;
  return true;
}

bool ProcessSampleReader::read_threads(long& threads) {
  size_t length = 0;
  StatFields fields;
  if (!is_open() || !read_text_from_start(stat_fd, stat_text, length) ||
      !parse_stat_fields(stat_text.c_str(), fields))
    return false;
  threads = fields.num_threads;
  return true;
}

// Can be called repeatedly, since the descriptors are set to -1. Clearing on_thread lets the next
// open() start from the leader again; use_cpu_clock is the caller's choice and stays.
void ProcessSampleReader::close() {
  if (stat_fd >= 0) ::close(stat_fd);
  if (statm_fd >= 0) ::close(statm_fd);
  stat_fd = -1;
  statm_fd = -1;
  clock_usable = false;
  on_thread = false;
  comm.clear();
}
