// Fuzzes sanitize_for_display, which turns recorder output into what the 8-bit core font can show.
//
// Input: the whole input is the text. Its first NUL byte (when there is one) also marks a split
// point: the text before it is x and the text after it is y, and x and y are sanitised joined by a
// terminal sequence or a sparkline block.
//
// Invariants: the output holds only printable ASCII, TAB and LF; it is never longer than the
// input; it sanitises to itself. A complete ESC '[' sequence leaves no trace wherever it stands.
// Each of the eight blocks shows as its byte of ".:-=+*#@", unless an unterminated sequence before
// it swallows it. A text without ESC and 0xE2 keeps its length, every byte shown as itself or '?'.
#include <cstring>
#include <string>

#include "app/display_sanitiser.h"
#include "fuzz/fuzz_support.h"

namespace {

const char ramp[] = ".:-=+*#@";
const char* const blocks[8] = {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
const char colour_on[] = "\x1b[1;31m";
const char colour_off[] = "\x1b[0m";

bool shown_as_is(unsigned char byte) {
  return byte == '\t' || byte == '\n' || (byte >= 0x20 && byte <= 0x7E);
}

// A letter ends an escape sequence.
bool is_sequence_end(char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// An ESC '[' that no letter follows: the sequence it starts runs past the end of `text`.
bool ends_inside_sequence(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '\x1b' || text[i + 1] != '[') continue;
    bool letter_after = false;
    for (size_t j = i + 2; j < text.size() && !letter_after; ++j)
      letter_after = is_sequence_end(text[j]);
    if (!letter_after) return true;
  }
  return false;
}

void check_plain_properties(const std::string& text, const std::string& shown) {
  FUZZ_CHECK(shown.size() <= text.size());
  for (char byte : shown) FUZZ_CHECK(shown_as_is(static_cast<unsigned char>(byte)));
  FUZZ_CHECK(sanitize_for_display(shown) == shown);
  if (text.find('\x1b') == std::string::npos && text.find('\xE2') == std::string::npos) {
    FUZZ_CHECK(shown.size() == text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      const bool kept = shown_as_is(static_cast<unsigned char>(text[i]));
      FUZZ_CHECK(shown[i] == (kept ? text[i] : '?'));
    }
  }
}

void check_joined(const std::string& x, const std::string& y) {
  const std::string shown_x = sanitize_for_display(x);
  const std::string shown_y = sanitize_for_display(y);
  // A complete sequence is dropped and the scan resumes right after its letter, whatever x left
  // unfinished (a stray ESC, a cut block character or a sequence of its own).
  FUZZ_CHECK(sanitize_for_display(x + colour_on + y) == shown_x + shown_y);
  FUZZ_CHECK(sanitize_for_display(colour_on + x + colour_off) == shown_x);
  const bool swallowed = ends_inside_sequence(x);
  for (int i = 0; i < 8; ++i) {
    const std::string joined = sanitize_for_display(x + blocks[i] + y);
    if (swallowed)
      FUZZ_CHECK(joined == sanitize_for_display(x + y));
    else
      FUZZ_CHECK(joined == shown_x + ramp[i] + shown_y);
    FUZZ_CHECK(sanitize_for_display(blocks[i] + x) == ramp[i] + shown_x);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  check_plain_properties(text, sanitize_for_display(text));
  const size_t nul = text.find('\0');
  if (nul == std::string::npos)
    check_joined(text, "");
  else
    check_joined(text.substr(0, nul), text.substr(nul + 1));
  return 0;
}
