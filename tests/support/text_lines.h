// A program's output or a file's text as the tests read it back: line by line, and the
// patterns of what the logs write.
#pragma once

#include <string>
#include <vector>

// The lines of `text` without their line ends; a last line without one is kept as well.
std::vector<std::string> lines_of(const std::string& text);

// How many lines of `text` begin with `prefix`.
int count_lines_starting(const std::string& text, const std::string& prefix);

// True when the whole of `line` matches the regular expression `pattern`.
bool matches(const std::string& line, const std::string& pattern);

// Characters, not bytes: a sparkline block is three bytes and one cell on screen.
int code_points(const std::string& text);

// The last line of `text` that starts with `prefix`, without its LF; empty if there is none.
std::string line_starting(const std::string& text, const std::string& prefix);

// The regular expression of a recording of `samples` samples of process `pid` as the console
// prints it: the sample lines, the header and both sparkline rows.
std::string console_report_pattern(int pid, int samples);

// The regular expression of a log row's "%Y-%m-%dT%H:%M:%SZ" stamp.
inline const std::string timestamp_pattern = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)";
