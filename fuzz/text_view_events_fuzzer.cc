// Fuzzes the TextView with sequences of pointer presses, keys and writes from outside, with the
// blank style of an empty style registry (no font: 8 pixels a byte, lines 16 high, no display
// needed).
//
// Input: bytes 0 and 1 give the view's width (0 .. 1020 pixels) and height (0 .. 510); then
// operations, each an opcode byte and its arguments:
//   press x y button | key | show length bytes | write length bytes | flip field value
// where key is decoded by read_key (lengths are two bytes, below 2048), show replaces the text and
// puts `caret` and `top_line` back to 0 as the output panel does, write stores the bytes straight
// into `text` and nothing else, and flip sets one of editable, max_length, sensitive, has_focus,
// visible, wrap, accepts_tab, accepts_return, alignment, padding or the rounded look.
//
// Invariants, after every operation: `caret` lies inside the text (a write may leave it past the
// end; the next operation the view carries out brings it back); `top_line` is never negative;
// after a key that moved the caret or edited the text (but Delete, which does not scroll), the
// caret's display line is among the visible ones. Keys never make the text longer than a positive
// `max_length`, never add a byte other than printable ASCII, and add an LF only for Return with
// accepts_return and a TAB only for Tab with accepts_tab, one at most. A refused key or press
// changes nothing; without focus or while insensitive every key is refused; while not editable no
// key changes the text; Page Up and Page Down move only `top_line`, by the visible line count;
// Home and End go to the ends of the logical line, Up and Down to the same column of the logical
// line above or below. A press puts the caret on the display line under the pointer, at the offset
// nearest to it. on_change runs at most once per key, and whenever a key changed the text.
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/look_settings.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/widget_events.h"
#include "widgets/text_view.h"

namespace {

constexpr int byte_width = 8;
constexpr int line_height = 16;

struct Snapshot {
  std::string text;
  int caret, top_line;
  bool has_focus;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const TextView& v) { return {v.text, v.caret, v.top_line, v.has_focus}; }

bool caret_in_text(const TextView& v) {
  return 0 <= v.caret && v.caret <= static_cast<int>(v.text.size());
}

std::vector<LineSpan> display_lines(const TextView& v) { return v.wrap_lines(Style()); }

int visible_lines(const TextView& v) {
  return std::max(1, (v.height() - 2 * v.padding_top_px()) / line_height);
}

int line_of_caret(const std::vector<LineSpan>& lines, int caret) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].start <= caret && caret <= lines[i].start + lines[i].length)
      return static_cast<int>(i);
  return static_cast<int>(lines.size()) - 1;
}

void check_caret_in_sight(const TextView& v) {
  const int c = line_of_caret(display_lines(v), v.caret);
  FUZZ_CHECK(v.top_line <= c && c < v.top_line + visible_lines(v));
}

// The logical line holding `position`: its number, start and end (its LF or the text's end).
struct LogicalLine {
  int number, start, end;
};

LogicalLine logical_line(const std::string& text, int position) {
  const size_t before = position == 0 ? std::string::npos : text.rfind('\n', position - 1);
  const int start = before == std::string::npos ? 0 : static_cast<int>(before) + 1;
  const size_t lf = text.find('\n', static_cast<size_t>(position));
  const int end = lf == std::string::npos ? static_cast<int>(text.size()) : static_cast<int>(lf);
  const int number = static_cast<int>(std::count(text.begin(), text.begin() + start, '\n'));
  return {number, start, end};
}

template <typename Test>
long count_bytes(const std::string& text, Test test) {
  return std::count_if(text.begin(), text.end(), [&](char c) { return test(c); });
}

bool typed_byte(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return (byte >= 0x20 && byte <= 0x7E) || byte == '\n' || byte == '\t';
}

void check_moves(const TextView& v, KeySym k, const Snapshot& before) {
  const std::string& text = v.text;
  const LogicalLine from = logical_line(text, before.caret);
  const LogicalLine to = logical_line(text, v.caret);
  switch (k) {
    case XK_Left:
      FUZZ_CHECK(v.caret == std::max(before.caret - 1, 0));
      break;
    case XK_Right:
      FUZZ_CHECK(v.caret == std::min(before.caret + 1, static_cast<int>(text.size())));
      break;
    case XK_Home:
      FUZZ_CHECK(v.caret == from.start);
      break;
    case XK_End:
      FUZZ_CHECK(v.caret == from.end);
      break;
    case XK_Up:
    case XK_Down:
      if (v.caret == before.caret) break;  // no line there
      FUZZ_CHECK(to.number == from.number + (k == XK_Up ? -1 : 1));
      FUZZ_CHECK(v.caret - to.start == std::min(before.caret - from.start, to.end - to.start));
      break;
  }
}

struct Counts {
  int changes = 0;
};

// True when the view took the key.
bool check_key(TextView& v, const FuzzKey& key, Counts& counts) {
  const Snapshot given = snapshot(v);
  // A key that passes the focus test first brings a caret left past the text's end back to it.
  Snapshot before = given;
  before.caret = std::clamp(given.caret, 0, static_cast<int>(given.text.size()));
  const int changes = counts.changes;
  const bool taken = v.key(key.keysym, key.chars_or_null());
  const int changed_runs = counts.changes - changes;
  const Snapshot after = snapshot(v);

  if (!given.has_focus || !v.sensitive) FUZZ_CHECK(!taken && after == given);
  if (!taken) {
    FUZZ_CHECK(after == given || after == before);
    FUZZ_CHECK(changed_runs == 0);
    return false;
  }
  FUZZ_CHECK(after.has_focus);
  FUZZ_CHECK(caret_in_text(v) && v.top_line >= 0);
  FUZZ_CHECK(changed_runs <= 1);
  if (!v.editable) FUZZ_CHECK(after.text == before.text);
  if (after.text != before.text) FUZZ_CHECK(changed_runs == 1);

  const KeySym k = key.keysym;
  const bool moves =
      k == XK_Left || k == XK_Right || k == XK_Home || k == XK_End || k == XK_Up || k == XK_Down;
  const bool pages = k == XK_Page_Up || k == XK_Page_Down;
  if (moves || pages) FUZZ_CHECK(after.text == before.text && changed_runs == 0);
  if (moves) check_moves(v, k, before);
  if (pages) {
    FUZZ_CHECK(after.caret == before.caret);
    const int visible = visible_lines(v);
    const int count = static_cast<int>(display_lines(v).size());
    if (k == XK_Page_Up)
      FUZZ_CHECK(after.top_line == std::max(0, before.top_line - visible));
    else
      FUZZ_CHECK(after.top_line ==
                 std::min(before.top_line + visible, std::max(0, count - visible)));
  }

  if (after.text.size() > before.text.size() && v.max_length > 0)
    FUZZ_CHECK(static_cast<int>(after.text.size()) <= v.max_length);
  FUZZ_CHECK(after.text.size() <= before.text.size() + key.chars.size() + 1);
  auto foreign = [](char c) { return !typed_byte(c); };
  FUZZ_CHECK(count_bytes(after.text, foreign) <= count_bytes(before.text, foreign));
  auto is_lf = [](char c) { return c == '\n'; };
  auto is_tab = [](char c) { return c == '\t'; };
  const long lfs = count_bytes(after.text, is_lf) - count_bytes(before.text, is_lf);
  const long tabs = count_bytes(after.text, is_tab) - count_bytes(before.text, is_tab);
  FUZZ_CHECK(lfs <= (is_return_key(k) && v.accepts_return ? 1 : 0));
  FUZZ_CHECK(tabs <= (k == XK_Tab && v.accepts_tab ? 1 : 0));

  const bool edited = after.text != before.text && k != XK_Delete;
  const bool moved_on_line =
      moves && !((k == XK_Up || k == XK_Down) && after.caret == before.caret);
  if (edited || moved_on_line) check_caret_in_sight(v);
  return true;
}

// True when the view took the press.
bool check_press(TextView& v, int px, int py, int button) {
  const Snapshot before = snapshot(v);
  const bool taken = v.press(px, py, button);
  if (!taken) {
    FUZZ_CHECK(snapshot(v) == before);
    return false;
  }
  FUZZ_CHECK(v.visible && v.sensitive && button == 1);
  FUZZ_CHECK(v.has_focus && v.text == before.text && v.top_line == before.top_line);
  FUZZ_CHECK(caret_in_text(v));
  // On the display line of the row under the pointer, nearest to the pointer's x.
  const std::vector<LineSpan> lines = display_lines(v);
  const int rows = static_cast<int>(lines.size());
  const int row =
      std::clamp((py - v.y - v.padding_top_px()) / line_height + v.top_line, 0, rows - 1);
  const LineSpan& line = lines[static_cast<size_t>(row)];
  FUZZ_CHECK(line.start <= v.caret && v.caret <= line.start + line.length);
  const int origin = v.line_origin_x(Style(), v.text.substr(line.start, line.length));
  auto distance = [&](int offset) { return std::abs(origin + byte_width * offset - px); };
  const int offset = v.caret - line.start;
  if (offset > 0) FUZZ_CHECK(distance(offset) < distance(offset - 1));
  if (offset < line.length) FUZZ_CHECK(distance(offset) <= distance(offset + 1));
  return true;
}

void flip(TextView& v, uint8_t field, uint8_t value) {
  switch (field % 11) {
    case 0:
      v.editable = value & 1;
      break;
    case 1:
      v.max_length = value % 4 == 0 ? 0 : value * 4;
      break;
    case 2:
      v.sensitive = value & 1;
      break;
    case 3:
      v.has_focus = value & 1;
      break;
    case 4:
      v.visible = value & 1;
      break;
    case 5:
      v.wrap = value & 1;
      break;
    case 6:
      v.accepts_tab = value & 1;
      break;
    case 7:
      v.accepts_return = value & 1;
      break;
    case 8:
      v.alignment = value % 4 - 1;
      break;
    case 9:
      v.padding = value % 32;
      break;
    case 10:
      rounded_style.enabled = value & 1;
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader input(data, size);
  const int width = 4 * input.byte();
  const int height = 2 * input.byte();
  TextView view("", 20, 212, width, height);
  FUZZ_CHECK(view.styles->find_style(view.style_name).font == nullptr);
  Counts counts;
  view.on_change = [&] { ++counts.changes; };

  while (!input.done()) {
    const bool was_in_text = caret_in_text(view);
    bool carried_out = false;
    switch (input.byte() % 7) {
      case 0: {
        const int px = read_pointer_x(input, view);
        const int py = read_pointer_y(input, view);
        carried_out = check_press(view, px, py, input.byte() % 6);
        break;
      }
      case 1:
      case 2:
      case 3:
        carried_out = check_key(view, read_key(input), counts);
        break;
      case 4:
        view.text = input.bytes(input.u16() % 2048);
        view.caret = 0;
        view.top_line = 0;
        break;
      case 5:
        view.text = input.bytes(input.u16() % 2048);
        continue;  // nothing of the view ran
      case 6: {
        const uint8_t field = input.byte();
        flip(view, field, input.byte());
        break;
      }
    }
    FUZZ_CHECK(view.top_line >= 0);
    if (was_in_text || carried_out) FUZZ_CHECK(caret_in_text(view));
  }
  rounded_style.enabled = false;
  return 0;
}
