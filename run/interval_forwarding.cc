/*
 * Works out from the arguments as given whether a two-token `--interval` also reaches the
 * recorder, and the line to print when it stays with the log. Both functions step over the
 * interval's value, so that word is never taken for an option.
 */
#include "run/interval_forwarding.h"

#include "frame/format_message.h"
#include "frame/option_text.h"

namespace {

// The prefix test covers the `=` forms; `--logging` is listed too, so a logged run hands on no
// pairs.
bool is_window_option(const std::string& arg) {
  return starts_with(arg, "--theme") || starts_with(arg, "--geometry") || arg == "--fullscreen" ||
         starts_with(arg, "--screenshot") || starts_with(arg, "--logging");
}

}  // namespace

std::vector<std::string> forwarded_interval_pairs(const std::vector<std::string>& given) {
  bool blocked = false;
  std::vector<std::string> pairs;
  for (size_t i = 0; i < given.size(); ++i) {
    const std::string& arg = given[i];
    if (arg == "--logic" || is_window_option(arg)) blocked = true;
    if (arg == "--interval") {
      if (i + 1 == given.size()) break;
      pairs.push_back(arg);
      pairs.push_back(given[++i]);
    }
  }
  // A blocking option may follow the pairs: `--interval 2 --logging a.csv` ends up empty.
  if (blocked) pairs.clear();
  return pairs;
}

std::string log_interval_note(const std::vector<std::string>& given, double log_interval,
                              double sample_interval) {
  bool logging = false, paired = false;
  for (size_t i = 0; i < given.size(); ++i) {
    if (given[i] == "--logic") return "";
    logging = logging || starts_with(given[i], "--logging");
    if (given[i] == "--interval" && i + 1 < given.size()) {
      paired = true;
      ++i;
    }
  }
  if (!logging || !paired) return "";
  return format_message(
      "sparkrec: --interval %g is the log's interval here; the samples are %g s apart",
      log_interval, sample_interval);
}
