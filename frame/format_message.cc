#include "frame/format_message.h"

#include <cstdarg>
#include <cstdio>

std::string format_message(const char* format, ...) {
  char buffer[format_message_buffer_size];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return std::string();
  // vsnprintf reports the untruncated length; the buffer holds at most size - 1 bytes.
  size_t len = static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1;
  return std::string(buffer, len);
}
