#include "app/display_sanitiser.h"

#include "recorder/report.h"

static bool is_ascii_letter(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

std::string sanitize_for_display(std::string_view text) {
  constexpr unsigned char escape = 0x1B;
  std::string shown;
  shown.reserve(text.size());
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte == escape && i + 1 < size && text[i + 1] == '[') {
      // A terminal sequence ends at its first letter; without one it swallows the rest.
      size_t end = i + 2;
      while (end < size && !is_ascii_letter(static_cast<unsigned char>(text[end]))) ++end;
      i = end < size ? end + 1 : size;
      continue;
    }
    if (byte == 0xE2 && i + 2 < size && static_cast<unsigned char>(text[i + 1]) == 0x96) {
      // U+2581..U+2588, the sparkline blocks, are E2 96 81..88.
      const unsigned char last = static_cast<unsigned char>(text[i + 2]);
      if (last >= 0x81 && last <= 0x88) {
        shown += sparkline_ascii_glyphs[last - 0x81];
        i += 3;
        continue;
      }
    }
    const bool printable = byte == '\t' || byte == '\n' || (byte >= 0x20 && byte <= 0x7E);
    // Anything else, a lone 0xE2 included, is one '?' and the next byte is judged on its own.
    shown += printable ? static_cast<char>(byte) : '?';
    ++i;
  }
  return shown;
}
