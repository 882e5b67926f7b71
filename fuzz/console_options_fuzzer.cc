// Fuzzes parse_console_options, the console front end's pass over a recording run's arguments.
//
// Input: the pieces between NUL bytes are the argument list. A piece that is the single byte 0x01
// ends one run and starts the next, so that one input can drive several runs in one process, as
// the window's Record button does: the console log stays open across them, or moves to another
// path.
//
// --logging opens, creates and appends to files, so before the runs every value that --logging
// could be given (the rest of "--logging=VALUE", and the argument after a bare "--logging") is
// confined to this process's scratch directory: the scratch path is put in front and ".."
// components are renamed. Every bare "--logging" left in a list is then followed by a confined
// value, so whichever way the parser walks the list, the log it opens lies inside the scratch
// directory. That directory is emptied before each input that names a log and laid out with a few
// existing logs (a foreign header, a header with CRLF, a last row without its newline), and is
// removed at exit.
//
// After the last run of an input the console log is closed with its shutdown row and its path
// forgotten, so that inputs do not depend on each other.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "run/console_log.h"
#include "run/console_options.h"

namespace {

const char foreign_log[] = "pid,cpu,rss\n1,2,3\n";
const std::string header_line = std::string(console_log_header) + "\n";
const std::string row_without_newline = "2024-01-02T03:04:05Z,sparkrec,sample,,,,,";

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// The value as a path inside the scratch directory; an empty value stays empty, so that the
// parser's "needs a file" answer is still reached.
std::string confined(const std::string& value) {
  if (value.empty()) return value;
  std::string path = scratch_directory() + "/";
  size_t start = 0;
  while (true) {
    size_t slash = value.find('/', start);
    std::string component = value.substr(start, slash == std::string::npos ? slash : slash - start);
    path += component == ".." ? "dotdot" : component;
    if (slash == std::string::npos) break;
    path += '/';
    start = slash + 1;
  }
  return path;
}

// Confines every --logging value; true when the list names --logging at all.
bool confine_logging_values(std::vector<std::string>& args) {
  bool names_log = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string& arg = args[i];
    if (!starts_with(arg, "--logging")) continue;
    if (arg.size() == 9) {
      names_log = true;
      if (i + 1 < args.size()) {
        args[i + 1] = confined(args[i + 1]);
        ++i;
      }
    } else if (arg[9] == '=') {
      names_log = true;
      arg = "--logging=" + confined(arg.substr(10));
    }
  }
  return names_log;
}

void lay_out_scratch_directory() {
  const std::string& dir = scratch_directory();
  empty_directory(dir);
  write_file(dir + "/foreign.csv", foreign_log);
  write_file(dir + "/crlf.csv", std::string(console_log_header) + "\r\n");
  write_file(dir + "/no-newline.csv", header_line + row_without_newline);
}

bool is_window_option(const std::string& arg) {
  for (const char* name : {"--theme", "--geometry", "--fullscreen", "--screenshot"}) {
    size_t length = std::strlen(name);
    if (arg.compare(0, length, name) == 0 && (arg.size() == length || arg[length] == '='))
      return true;
  }
  return false;
}

bool is_accepted_interval(const std::string& value) {
  char* end = nullptr;
  double seconds = std::strtod(value.c_str(), &end);
  return !value.empty() && end == value.c_str() + value.size() && seconds > 0 && seconds <= 1e308;
}

// "YYYY-MM-DDTHH:MM:SSZ,sparkrec,EVENT,,,,," with EVENT sample or shutdown.
bool is_log_row(const std::string& line) {
  if (line.size() < 21 || line[4] != '-' || line[10] != 'T' || line[19] != 'Z') return false;
  std::string rest = line.substr(20);
  return rest == ",sparkrec,sample,,,,," || rest == ",sparkrec,shutdown,,,,,";
}

// A log as written so far: the header first, then only whole rows, the last one `last_event`.
void check_log(const std::string& path, const char* last_event) {
  std::string content = read_file(path);
  FUZZ_CHECK(!content.empty() && content.back() == '\n');
  std::istringstream lines(content);
  std::string line;
  std::getline(lines, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  FUZZ_CHECK(line == console_log_header);
  std::string last;
  while (std::getline(lines, line)) {
    FUZZ_CHECK(is_log_row(line));
    last = line;
  }
  FUZZ_CHECK(last.find(std::string(",") + last_event + ",") != std::string::npos);
}

void check_outcome(bool stop, const RunResult& result, const std::vector<std::string>& given,
                   const std::vector<std::string>& args) {
  FUZZ_CHECK(result.exit_code == 0 || result.exit_code == 2);
  if (result.exit_code == 2) {
    FUZZ_CHECK(stop);
    FUZZ_CHECK(result.text.empty());
    FUZZ_CHECK(result.lines.size() == 1);
    FUZZ_CHECK(starts_with(result.lines[0], "sparkrec: error: "));
    // Errors of the walk leave the list alone; only a refused log comes after it was replaced.
    if (args != given)
      FUZZ_CHECK(starts_with(result.lines[0], "sparkrec: error: logging file ") ||
                 starts_with(result.lines[0], "sparkrec: error: cannot open logging file "));
    return;
  }
  if (stop) {
    FUZZ_CHECK(result.lines.empty());
    FUZZ_CHECK(result.text == "sparkrec 1.0.0\n" ||
               starts_with(result.text, "sparkrec - record one process"));
    return;
  }
  FUZZ_CHECK(result.text.empty());
  FUZZ_CHECK(result.lines.size() <= 1);
  if (!result.lines.empty())
    FUZZ_CHECK(starts_with(result.lines[0], "sparkrec: console options: logging="));
  FUZZ_CHECK(is_subsequence(args, given));
  // What is handed on holds none of the options taken here, and --interval only with a value.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    FUZZ_CHECK(arg != "--help" && arg != "-h" && arg != "--version");
    FUZZ_CHECK(arg != "--verbose" && arg != "--quiet");
    FUZZ_CHECK(!starts_with(arg, "--logging=") && arg != "--logging");
    FUZZ_CHECK(!starts_with(arg, "--interval="));
    FUZZ_CHECK(!is_window_option(arg));
    if (arg == "--interval") {
      FUZZ_CHECK(i + 1 < args.size() && is_accepted_interval(args[i + 1]));
      ++i;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::vector<std::string>> runs(1);
  for (std::string& piece : split_at_nul(data, size)) {
    if (piece == "\x01")
      runs.emplace_back();
    else
      runs.back().push_back(std::move(piece));
  }
  bool names_log = false;
  for (std::vector<std::string>& args : runs) names_log |= confine_logging_values(args);
  if (names_log) lay_out_scratch_directory();

  std::set<std::string> opened;
  for (std::vector<std::string>& args : runs) {
    const std::vector<std::string> given = args;
    RunResult result;
    bool stop = parse_console_options(args, result);
    check_outcome(stop, result, given, args);
    if (console_log != nullptr) {
      FUZZ_CHECK(starts_with(console_log_path, scratch_directory() + "/"));
      opened.insert(console_log_path);
      check_log(console_log_path, "sample");
    }
  }
  console_log_shutdown();
  console_log_path.clear();
  // Every log this input opened ends with its shutdown row; a foreign file is never touched.
  for (const std::string& path : opened) check_log(path, "shutdown");
  if (names_log) FUZZ_CHECK(read_file(scratch_directory() + "/foreign.csv") == foreign_log);
  return 0;
}
