// Fuzzes format_message with a fixed format and a fuzzed %s argument: the result must be exactly
// the formatted text, cut to 8191 bytes.
//
// Input: the first two bytes give the argument's length (little-endian, below 16384, so that both
// sides of the cut are reached with short inputs); the rest, repeated up to that length, is the
// argument. An embedded NUL ends the argument there, as it would for any C string.
#include <algorithm>
#include <cstring>
#include <string>

#include "frame/format_message.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t length = (data[0] | (data[1] << 8)) % 16384;
  const char* pattern = reinterpret_cast<const char*>(data + 2);
  size_t pattern_size = size - 2;
  std::string argument;
  argument.reserve(length);
  while (pattern_size > 0 && argument.size() < length)
    argument.append(pattern, std::min(pattern_size, length - argument.size()));

  std::string message = format_message("sparkrec: unknown option %s", argument.c_str());

  std::string expected = "sparkrec: unknown option " + std::string(argument.c_str());
  if (expected.size() > format_message_buffer_size - 1)
    expected.resize(format_message_buffer_size - 1);
  FUZZ_CHECK(message == expected);
  return 0;
}
