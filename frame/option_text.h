// How the command-line parsers read option names and values. The common options, the console
// pass of a recording run, the recorder and the entry's interval forwarding all match names and
// read periods the same way, through these.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

bool starts_with(std::string_view text, std::string_view prefix);

// "--name" alone, or "--name=" followed by a value (possibly empty).
bool is_option(std::string_view arg, std::string_view name);

// A period in seconds: the whole text must be a number (as strtod reads it) that is finite and
// above 0. False leaves `seconds` as it was.
bool parse_seconds(const std::string& text, double& seconds);

// A whole decimal integer that fits an int: an optional sign and digits, with white space
// around them (as strtol skips it in front). "5abc", "1e3", "1.5", "0x10", "" and a number past
// int are none. False leaves `value` as it was.
bool parse_whole_int(std::string_view text, int& value);

// The most bytes of a value a message quotes.
constexpr size_t quoted_value_bytes = 40;

// A value as a message quotes it: whole when it is short, else its first bytes (never half a
// UTF-8 character) and "...". An argument or a field thousands of bytes long must not fill the
// terminal or the window's summary line.
std::string quotable(std::string_view value);
