#include "recorder/command_summary.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "frame/format_message.h"
#include "recorder/progress_text.h"
#include "recorder/recording_points.h"

namespace {

// The fewest columns of the command a shortened line keeps, "..." included: half the
// terminal, so that a command of a few words is never cut, only one that would flood it.
int shortest_command(int columns) { return std::max(8, columns / 2); }

const char* plural(long long count, const char* one, const char* more) {
  return count == 1 ? one : more;
}

// "SIGSEGV"; the real-time signals, which have no names of their own, as kill -l shows them.
std::string signal_name(int signal_number) {
  if (const char* abbreviation = sigabbrev_np(signal_number))
    return format_message("SIG%s", abbreviation);
  if (signal_number == SIGRTMIN) return "SIGRTMIN";
  if (signal_number > SIGRTMIN && signal_number <= SIGRTMAX)
    return format_message("SIGRTMIN+%d", signal_number - SIGRTMIN);
  return format_message("signal %d", signal_number);
}

// "still running after N samples (T s), stopped" and why it stopped, when the count did it. The
// samples of a count that was reached cover their intervals, as the report's header counts
// them; one stopped sooner (a stop signal, the window) covers the time until the stop.
std::string stopped_words(const Recording& recording) {
  const bool count_reached =
      recording.sample_limit > 0 && recording.sample_count >= recording.sample_limit;
  const double seconds = count_reached
                             ? static_cast<double>(recording.sample_count) * recording.interval
                             : recording.ended_s;
  std::string words =
      format_message("still running after %lld %s (%.1f s), stopped", recording.sample_count,
                     plural(recording.sample_count, "sample", "samples"), seconds);
  if (count_reached)
    words += recording.until_exit ? " by --samples" : "; --until-exit records it to its end";
  return words;
}

// What the tree used: its CPU seconds, their mean over the run and the highest figure, and the
// peaks of RSS and of the process count.
std::string usage_words(const Recording& recording, bool with_largest) {
  const double wall = recording.last_sample_s;
  const double cpu_seconds = recording_cpu_seconds(recording);
  double peak_cpu = 0, peak_rss_mb = 0;
  int processes = 0;
  for (int i = 0; i < recording.point_count; ++i) {
    peak_cpu = std::max(peak_cpu, recording.cpu[i]);
    peak_rss_mb = std::max(peak_rss_mb, recording.rss_mb[i]);
    processes = std::max(processes, recording.processes[i]);
  }
  // Beside the tree's sum, the largest single process: the figure time(1) reports, the kernel's
  // own high-water mark where it has one, which also holds a peak between two samples.
  long largest_kb = recording_largest_rss_kb(recording);
  // No row of a tree is below its largest process.
  peak_rss_mb = std::max(peak_rss_mb, static_cast<double>(largest_kb) / 1024.0);
  // Over less than a millisecond a mean says nothing but how the clocks fell.
  const std::string mean =
      wall >= 0.001 ? format_message("mean %.0f %%, ", cpu_seconds / wall * 100.0)
                    : std::string();
  const std::string largest =
      with_largest && processes > 1 && largest_kb > 0
          ? format_message(" (largest process %.1f MB)", static_cast<double>(largest_kb) / 1024.0)
          : std::string();
  return format_message(
      "after %.1f s, %.1f s CPU (%speak %.0f %%), peak RSS %.1f MB%s, "
      "%d %s",
      wall, cpu_seconds, mean.c_str(), peak_cpu, peak_rss_mb, largest.c_str(), processes,
      plural(processes, "process", "processes"));
}

// The command on one line.
std::string one_line(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return text;
}

int columns_of(const std::string& text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace

std::string command_end_words(const Recording& recording, bool with_largest) {
  if (!recording.command || recording.point_count == 0) return std::string();
  switch (recording.end.kind) {
    case CommandEnd::Exited:
      return format_message("exited %d ", recording.end.code) +
             usage_words(recording, with_largest);
    case CommandEnd::Signalled:
      return "killed by " + signal_name(recording.end.code) + " " +
             usage_words(recording, with_largest);
    case CommandEnd::StillRunning:
      return stopped_words(recording);
    case CommandEnd::NotStarted:
      break;
  }
  return std::string();
}

namespace {

// "sparkrec: COMMAND: " and the words, the command shortened to the width; `words_at` is where
// the words begin.
std::string summary_text(const Recording& recording, int columns, size_t& words_at) {
  const std::string words = command_end_words(recording);
  if (words.empty()) return std::string();
  std::string command = one_line(*recording.command);
  const std::string head = "sparkrec: ", separator = ": ";
  const int room = columns - columns_of(head) - columns_of(separator) - columns_of(words);
  if (columns > 0 && columns_of(command) > std::max(room, shortest_command(columns))) {
    const int keep = std::max(room, shortest_command(columns)) - 3;
    command = cut_to_columns(command, keep) + "...";
  }
  words_at = head.size() + command.size() + separator.size();
  return head + command + separator + words;
}

// Where a line of `text` from `from` may end, by how cleanly the next line starts: best where
// a clause ends (the blank after the command's colon, after a comma or semicolon, or before a
// parenthesis, outside parentheses), then at a blank outside parentheses, then at any blank; a
// blank after a digit comes last of all, since it parts a figure from its unit. The last blank
// of the best kind that leaves the line within `columns`, or the first blank when none does;
// npos when there is none.
size_t line_break(const std::string& text, size_t from, size_t command_end, int columns) {
  constexpr int kinds = 4;
  size_t best[kinds] = {std::string::npos, std::string::npos, std::string::npos,
                        std::string::npos};
  size_t first = std::string::npos;
  int depth = 0, width = 0;
  for (size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
    if (c == ' ' && i > from) {
      if (first == std::string::npos) first = i;
      if (width <= columns) {
        const char before = text[i - 1];
        const bool clause = i + 1 == command_end ||
                            (depth == 0 && (before == ',' || before == ';' ||
                                            (i + 1 < text.size() && text[i + 1] == '(')));
        const int kind = clause                           ? 0
                         : before >= '0' && before <= '9' ? 3
                         : depth == 0                     ? 1
                                                          : 2;
        best[kind] = i;
      }
    }
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  }
  for (size_t at : best)
    if (at != std::string::npos) return at;
  return first;
}

}  // namespace

std::string command_summary_line(const Recording& recording, int columns) {
  size_t words_at = 0;
  return summary_text(recording, columns, words_at);
}

std::vector<std::string> command_summary_lines(const Recording& recording, int columns) {
  size_t words_at = 0;
  const std::string text = summary_text(recording, columns, words_at);
  if (text.empty()) return {};
  std::vector<std::string> lines;
  size_t from = 0;
  // The command is never broken: the first line ends after it at the earliest.
  size_t breakable = words_at - 2;  // the colon
  while (columns > 0 && columns_of(text.substr(from)) > columns) {
    const int head = columns_of(text.substr(from, breakable - from));
    const size_t at = line_break(text, breakable, words_at, columns - head);
    if (at == std::string::npos) break;
    lines.push_back(text.substr(from, at - from));
    from = breakable = at + 1;
  }
  lines.push_back(text.substr(from));
  return lines;
}

int terminal_columns(int fd) {
  winsize size{};
  if (!isatty(fd) || ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}
