// Text from the command line goes into saved files that must be valid UTF-8 (JSON, XML) whatever
// bytes the user gave. A byte that does not begin a well-formed sequence stands for itself as
// U+FFFD, the replacement character, and decoding resumes at the next byte.
#pragma once

#include <cstddef>
#include <string_view>

// U+FFFD in UTF-8.
constexpr char utf8_replacement[] = "\xEF\xBF\xBD";

// The length (1 to 4) of the well-formed UTF-8 sequence at `at`, with its code point; 0 when the
// byte there begins none: a stray continuation byte, an overlong form, a surrogate, a code point
// beyond U+10FFFF or a sequence cut short.
size_t utf8_sequence_at(std::string_view text, size_t at, char32_t& code_point);
