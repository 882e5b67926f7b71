// printf-style formatting for every message of the program. The result goes through a fixed
// 8192-byte buffer, so anything longer is cut to 8191 bytes.
#pragma once

#include <string>

constexpr int format_message_buffer_size = 8192;

std::string format_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
