// Fuzzes the /proc text parsers: the stat line, one status line and a whole status text.
//
// Input: the bytes are the text, given to each parser. The line parsers get a copy that ends in a
// NUL right after the input (an embedded NUL ends the line earlier), allocated to exactly that
// size, so a read past the end is caught by AddressSanitizer. The status text is parsed straight
// from the fuzzer's own buffer, which is not NUL-terminated.
//
// Invariants beyond "no crash": the stat fields are taken from after the last ')' only, so the
// result does not change when everything up to that ')' is replaced; a status line counts only
// when it begins with "VmRSS:"; and in a whole status text the last "VmRSS:" line decides.
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "recorder/process_sample.h"

namespace {

struct StatResult {
  bool ok = false;
  uint64_t utime = 0;
  uint64_t stime = 0;
  bool operator==(const StatResult& other) const {
    return ok == other.ok && (!ok || (utime == other.utime && stime == other.stime));
  }
};

StatResult parse_stat(const char* line) {
  StatResult result;
  result.ok = parse_stat_line(line, result.utime, result.stime);
  return result;
}

void check_stat_line(const char* line) {
  StatResult result = parse_stat(line);
  const char* name_end = std::strrchr(line, ')');
  if (name_end == nullptr) {
    FUZZ_CHECK(!result.ok);
    return;
  }
  // The same fields behind another process id and command name.
  std::string other = "4242 (other name";
  other += name_end;
  FUZZ_CHECK(parse_stat(other.c_str()) == result);
  // Nothing after the name: nothing to parse.
  std::string cut(line, name_end + 1);
  FUZZ_CHECK(!parse_stat(cut.c_str()).ok);
}

void check_status_line(const char* line) {
  const long untouched = -12345;
  long rss_kb = untouched;
  bool is_rss_line = parse_status_line(line, rss_kb);
  FUZZ_CHECK(is_rss_line == (std::strncmp(line, "VmRSS:", 6) == 0));
  if (!is_rss_line) FUZZ_CHECK(rss_kb == untouched);
}

void check_status_text(std::string_view text) {
  long rss_kb = parse_status_rss_kb(text);
  if (text.find("VmRSS:") == std::string_view::npos) FUZZ_CHECK(rss_kb == 0);
  // Whatever came before, a last well-formed line decides.
  std::string extended(text);
  extended += "\nVmRSS:\t    4321 kB\n";
  FUZZ_CHECK(parse_status_rss_kb(extended) == 4321);
}

// The kernel's shape after the name: " S", then blank-separated decimal fields of at most 19
// digits (sscanf saturates beyond 64 bits where the wider parse wraps), and a final newline.
bool kernel_shaped(const char* after_name) {
  const char* at = after_name;
  if (at[0] != ' ' || !std::isalpha(static_cast<unsigned char>(at[1]))) return false;
  at += 2;
  while (*at == ' ') {
    ++at;
    if (*at == '-') ++at;
    int digits = 0;
    while (*at >= '0' && *at <= '9') ++at, ++digits;
    if (digits == 0 || digits > 19) return false;
  }
  return *at == '\0' || (at[0] == '\n' && at[1] == '\0');
}

// The wider parse agrees with the narrow one on every kernel-shaped line, and never reads past
// the text.
void check_stat_fields(const char* line) {
  StatFields fields;
  if (!parse_stat_fields(line, fields)) return;
  const char* name_end = std::strrchr(line, ')');
  if (!kernel_shaped(name_end + 1)) return;
  StatResult narrow = parse_stat(line);
  if (narrow.ok) FUZZ_CHECK(narrow.utime == fields.utime && narrow.stime == fields.stime);
}

void check_statm(const char* line) {
  long rss_kb = -1;
  if (parse_statm_rss_kb(line, 4, rss_kb)) FUZZ_CHECK(rss_kb % 4 == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<char[]> line(new char[size + 1]);
  std::memcpy(line.get(), data, size);
  line[size] = '\0';
  check_stat_line(line.get());
  check_status_line(line.get());
  check_stat_fields(line.get());
  check_statm(line.get());
  check_status_text(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
