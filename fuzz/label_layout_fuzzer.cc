// Fuzzes Label::layout_lines with the blank style of an empty style registry: no font, so every
// byte is 8 pixels wide and no display is needed.
//
// Input: byte 0 holds the switches (bit 0 mnemonic, bit 1 wrap, bit 2 the rounded look), bytes 1
// and 2 the label's width (-64 .. 1023 pixels), the rest is the text.
//
// Invariants, with `shown` the text as the label rewrites its '&' markers (without_mnemonics; the
// text itself without mnemonics). Without wrapping the layout is that one line. With wrapping, `shown` is the
// lines in order, with only spaces between them (one or more) and before the first; no line
// begins with a space and only the last may be empty; a line wider than the padded width is one
// word (holds no space); and every break was needed: the line, a space and the next word would
// not have fit.
#include <string>
#include <vector>

#include "frame/look_settings.h"
#include "fuzz/fuzz_support.h"
#include "widgets/label.h"

namespace {

constexpr int byte_width = 8;

int width_of(const std::string& text) { return byte_width * static_cast<int>(text.size()); }

void check_wrapped(const std::vector<std::string>& lines, const std::string& shown, int available) {
  FUZZ_CHECK(!lines.empty());
  size_t at = 0;
  while (at < shown.size() && shown[at] == ' ') ++at;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (i + 1 < lines.size()) FUZZ_CHECK(!line.empty());
    FUZZ_CHECK(line.empty() || line[0] != ' ');
    if (line.find(' ') != std::string::npos) FUZZ_CHECK(width_of(line) <= available);
    FUZZ_CHECK(shown.compare(at, line.size(), line) == 0);
    at += line.size();
    if (i + 1 == lines.size()) break;
    // The break: at least one space, and the line with the next word would have been too wide.
    FUZZ_CHECK(at < shown.size() && shown[at] == ' ');
    const size_t word_end = shown.find(' ', at + 1);
    const std::string next_word =
        shown.substr(at + 1, word_end == std::string::npos ? std::string::npos : word_end - at - 1);
    FUZZ_CHECK(width_of(line + ' ' + next_word) > available);
    while (at < shown.size() && shown[at] == ' ') ++at;
  }
  FUZZ_CHECK(at == shown.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader input(data, size);
  const uint8_t switches = input.byte();
  const int width = static_cast<int>(input.u16() % 1088) - 64;
  Label label(input.rest(), 20, 186, width, 22);
  label.mnemonic = switches & 1;
  label.wrap = switches & 2;
  rounded_style.enabled = switches & 4;

  const Style style = label.styles->find_style(label.style_name);
  FUZZ_CHECK(style.font == nullptr);
  const std::vector<std::string> lines = label.layout_lines(style);
  const std::string shown = label.mnemonic ? without_mnemonics(label.text) : label.text;
  if (!label.wrap) {
    FUZZ_CHECK(lines.size() == 1 && lines[0] == shown);
  } else {
    const int padding = rounded_look_active() ? 14 : 2;
    FUZZ_CHECK(label_padding(style) == padding);
    check_wrapped(lines, shown, width - 2 * padding);
  }

  // Placed lines are the first laid-out lines, each starting at or right of the left padding.
  const std::vector<LabelLine> placed = label.place_lines(style);
  FUZZ_CHECK(placed.size() <= lines.size());
  for (size_t i = 0; i < placed.size(); ++i) {
    FUZZ_CHECK(placed[i].text == lines[i]);
    FUZZ_CHECK(placed[i].x >= label.x + label_padding(style));
    FUZZ_CHECK(placed[i].top + label_line_height(style) <= label.bottom);
  }
  rounded_style.enabled = false;
  return 0;
}
