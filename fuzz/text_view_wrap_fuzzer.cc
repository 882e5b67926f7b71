// Fuzzes TextView::wrap_lines with the blank style of an empty style registry: no font, so every
// byte is 8 pixels wide and no display is needed.
//
// Input: byte 0 holds the switches (bit 0 wrap, bit 1 the rounded look), bytes 1 and 2 the view's
// width (0 .. 1023 pixels), byte 3 its padding (0 .. 63), the rest is the text.
//
// Invariants: the display lines cover the text in order, each starting where the one before
// ended or just after the LF that ended it, from 0 to the text's end, and none holds an LF; so
// there is one line per logical line without wrapping. With wrapping, no line is wider than the
// usable width unless it is a single byte; only an empty logical line gives an empty line; and
// every break is the one the rules make: after the last space within the bytes that fit, else
// after all the bytes that fit.
#include <algorithm>
#include <string>
#include <vector>

#include "frame/look_settings.h"
#include "fuzz/fuzz_support.h"
#include "widgets/text_view.h"

namespace {

constexpr int byte_width = 8;

void check_lines(const TextView& view, const std::vector<LineSpan>& lines, int usable) {
  const std::string& text = view.text;
  const int length = static_cast<int>(text.size());
  const bool wrapping = view.wrap && usable > 10;
  FUZZ_CHECK(!lines.empty());
  FUZZ_CHECK(lines.front().start == 0);
  int line_feeds = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const LineSpan& line = lines[i];
    FUZZ_CHECK(line.start >= 0 && line.length >= 0 && line.start + line.length <= length);
    const int end = line.start + line.length;
    FUZZ_CHECK(std::count(text.begin() + line.start, text.begin() + end, '\n') == 0);

    // Where the logical line holding this display line starts and ends.
    const size_t before = line.start == 0 ? std::string::npos : text.rfind('\n', line.start - 1);
    const int logical_start = before == std::string::npos ? 0 : static_cast<int>(before) + 1;
    const size_t lf = text.find('\n', static_cast<size_t>(line.start));
    const int logical_end = lf == std::string::npos ? length : static_cast<int>(lf);
    if (line.length == 0) FUZZ_CHECK(logical_start == logical_end);

    const bool last = i + 1 == lines.size();
    const bool ends_logical_line = end == logical_end;
    if (last) {
      FUZZ_CHECK(end == length);
    } else if (ends_logical_line) {
      FUZZ_CHECK(text[end] == '\n' && lines[i + 1].start == end + 1);
      ++line_feeds;
    } else {
      FUZZ_CHECK(lines[i + 1].start == end);
    }
    if (!wrapping) {
      FUZZ_CHECK(line.start == logical_start && ends_logical_line);
      continue;
    }
    FUZZ_CHECK(byte_width * line.length <= usable || line.length == 1);
    if (ends_logical_line) continue;
    // A break inside a logical line: its rest was too wide, and the piece is the longest prefix
    // that fits, cut back to its last space when it has one.
    const int rest = logical_end - line.start;
    FUZZ_CHECK(byte_width * rest > usable);
    const int fits = std::max(1, usable / byte_width);
    FUZZ_CHECK(fits < rest);
    const std::string prefix = text.substr(static_cast<size_t>(line.start), fits);
    const size_t space = prefix.rfind(' ');
    const int piece = space == std::string::npos ? fits : static_cast<int>(space) + 1;
    FUZZ_CHECK(line.length == piece);
  }
  FUZZ_CHECK(line_feeds == std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader input(data, size);
  const uint8_t switches = input.byte();
  const int width = input.u16() % 1024;
  const int padding = input.byte() % 64;
  TextView view(input.rest(), 20, 212, width, 296);
  view.wrap = switches & 1;
  view.padding = padding;
  rounded_style.enabled = switches & 2;

  const Style style = view.styles->find_style(view.style_name);
  FUZZ_CHECK(style.font == nullptr);
  const int effective_padding = rounded_look_active() ? std::max(padding, 14) : padding;
  FUZZ_CHECK(view.padding_px() == effective_padding);
  check_lines(view, view.wrap_lines(style), width - (2 * effective_padding + 4));
  rounded_style.enabled = false;
  return 0;
}
