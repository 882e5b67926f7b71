// Fuzzes the Entry with sequences of pointer presses, drags, keys and writes from outside, with
// the blank style of an empty style registry (no font: 8 pixels a byte, no display needed).
//
// Input: byte 0 gives the entry's width (4 .. 769 pixels); then operations, each an opcode byte
// and its arguments:
//   press x y button | drag x | release | key | set_text length bytes | write length bytes |
//   flip field value
// where key is decoded by read_key, write stores the bytes straight into `text` as code outside
// the entry may, and flip sets one of editable, digits_only, case_mode, max_length,
// select_all_on_click, sensitive, has_focus, visible, alignment, password or the rounded look.
//
// Invariants, after every operation: `caret` and `anchor` lie inside the text (a write may leave
// them past its end, and the next operation the entry carries out brings them back); `scroll_x`
// is never negative; after an operation that moved the caret or changed the text, the caret is
// in view. Keys never make the text longer than a positive `max_length`, never add a byte outside
// printable ASCII, a non-digit with digits_only or a letter of the wrong case with case_mode.
// A refused key or press changes nothing; without focus or while insensitive every key is
// refused; while not editable no key changes the text. Presses and drags put the caret at the
// position nearest the pointer. on_change runs at most once per key, and whenever a key changed
// the text; on_activate runs on Return only.
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "frame/look_settings.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/widget_events.h"
#include "widgets/entry.h"

namespace {

constexpr int byte_width = 8;

struct Snapshot {
  std::string text;
  int caret, anchor, scroll_x;
  bool has_focus, dragging;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const Entry& e) {
  return {e.text, e.caret, e.anchor, e.scroll_x, e.has_focus, e.dragging};
}

bool printable(unsigned char byte) { return byte >= 0x20 && byte <= 0x7E; }

template <typename Test>
long count_bytes(const std::string& text, Test test) {
  return std::count_if(text.begin(), text.end(), [&](char c) { return test(c); });
}

bool positions_in_text(const Entry& e) {
  const int length = static_cast<int>(e.text.size());
  return 0 <= e.caret && e.caret <= length && 0 <= e.anchor && e.anchor <= length;
}

// With room inside the padding, the caret's x lies between the left and right inner edges.
void check_caret_in_view(const Entry& e) {
  const int inner = e.width() - 2 * e.inner_padding();
  if (inner < 0) return;
  const int c = byte_width * e.caret;
  FUZZ_CHECK(e.scroll_x <= c && c - e.scroll_x <= inner);
}

// `caret` is the position nearest x for the origin and scroll the entry had: strictly nearer
// than the one before it, and no farther than the one after it.
void check_nearest(const Entry& e, int px, int origin, int scroll_x) {
  const int r = px + scroll_x - origin;
  auto distance = [&](int position) { return std::abs(byte_width * position - r); };
  const int length = static_cast<int>(e.text.size());
  if (e.caret > 0) FUZZ_CHECK(distance(e.caret) < distance(e.caret - 1));
  if (e.caret < length) FUZZ_CHECK(distance(e.caret) <= distance(e.caret + 1));
}

char converted(char byte, int case_mode) {
  if (case_mode == 1 && byte >= 'a' && byte <= 'z') return static_cast<char>(byte - 'a' + 'A');
  if (case_mode == 2 && byte >= 'A' && byte <= 'Z') return static_cast<char>(byte - 'A' + 'a');
  return byte;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

struct Counts {
  int changes = 0;
  int activations = 0;
};

// True when the entry took the key.
bool check_key(Entry& e, const FuzzKey& key, Counts& counts) {
  const Snapshot given = snapshot(e);
  // A key that passes the focus test first brings positions left past the text's end back to it.
  Snapshot before = given;
  const int length = static_cast<int>(given.text.size());
  before.caret = std::clamp(given.caret, 0, length);
  before.anchor = std::clamp(given.anchor, 0, length);
  const int changes = counts.changes, activations = counts.activations;
  const bool taken = e.key(key.keysym, key.chars_or_null());
  const int changed_runs = counts.changes - changes;
  const int activated_runs = counts.activations - activations;
  const Snapshot after = snapshot(e);

  FUZZ_CHECK(after.has_focus == before.has_focus && after.dragging == before.dragging);
  if (!given.has_focus || !e.sensitive) FUZZ_CHECK(!taken && after == given);
  if (!taken) {
    FUZZ_CHECK(after == given || after == before);
    FUZZ_CHECK(changed_runs == 0 && activated_runs == 0);
    return false;
  }
  FUZZ_CHECK(positions_in_text(e));
  FUZZ_CHECK(changed_runs <= 1);
  FUZZ_CHECK(activated_runs == (is_return_key(key.keysym) && e.on_activate ? 1 : 0));
  if (!e.editable) FUZZ_CHECK(after.text == before.text);
  if (after.text != before.text) FUZZ_CHECK(changed_runs == 1);

  const KeySym k = key.keysym;
  if (is_return_key(k)) {
    FUZZ_CHECK(after == before && changed_runs == 0);
    return true;
  }
  const bool moves = k == XK_Left || k == XK_Right || k == XK_Home || k == XK_End;
  if (moves) {
    FUZZ_CHECK(after.text == before.text && changed_runs == 0 && e.anchor == e.caret);
    if (k == XK_Home) FUZZ_CHECK(e.caret == 0);
    if (k == XK_End) FUZZ_CHECK(e.caret == static_cast<int>(e.text.size()));
  }
  if (after.text.size() > before.text.size() && e.max_length > 0)
    FUZZ_CHECK(static_cast<int>(after.text.size()) <= e.max_length);
  auto not_printable = [](char c) { return !printable(static_cast<unsigned char>(c)); };
  FUZZ_CHECK(count_bytes(after.text, not_printable) <= count_bytes(before.text, not_printable));
  if (e.digits_only)
    FUZZ_CHECK(count_bytes(after.text, [](char c) { return !is_digit(c); }) <=
               count_bytes(before.text, [](char c) { return !is_digit(c); }));
  if (e.case_mode == 1)
    FUZZ_CHECK(count_bytes(after.text, is_lower) <= count_bytes(before.text, is_lower));
  if (e.case_mode == 2)
    FUZZ_CHECK(count_bytes(after.text, is_upper) <= count_bytes(before.text, is_upper));
  if (moves || after.text != before.text || after.caret != before.caret ||
      after.anchor != before.anchor)
    check_caret_in_view(e);
  return true;
}

void check_set_text(Entry& e, const std::string& given) {
  std::string expected;
  for (char c : given)
    if (!e.digits_only || is_digit(c)) expected += converted(c, e.case_mode);
  if (e.max_length > 0 && static_cast<int>(expected.size()) > e.max_length)
    expected.resize(static_cast<size_t>(e.max_length));
  e.set_text(given);
  FUZZ_CHECK(e.text == expected);
  const int length = static_cast<int>(e.text.size());
  FUZZ_CHECK(e.caret == length && e.anchor == length);
  check_caret_in_view(e);
}

// True when the entry took the press.
bool check_press(Entry& e, int px, int py, int button) {
  const Snapshot before = snapshot(e);
  const int origin = e.text_origin_x();
  const int scroll_x = e.scroll_x;
  const bool taken = e.press(px, py, button);
  if (!taken) {
    FUZZ_CHECK(snapshot(e) == before);
    return false;
  }
  FUZZ_CHECK(e.visible && e.sensitive && button == 1);
  FUZZ_CHECK(e.has_focus && e.dragging && e.text == before.text);
  FUZZ_CHECK(positions_in_text(e));
  if (e.select_all_on_click) {
    FUZZ_CHECK(e.anchor == 0 && e.caret == static_cast<int>(e.text.size()));
  } else {
    FUZZ_CHECK(e.anchor == e.caret);
    check_nearest(e, px, origin, scroll_x);
  }
  check_caret_in_view(e);
  return true;
}

void check_drag(Entry& e, int px) {
  const Snapshot before = snapshot(e);
  const bool was_in_text = positions_in_text(e);
  const int origin = e.text_origin_x();
  const int scroll_x = e.scroll_x;
  FUZZ_CHECK(e.drag(px));
  FUZZ_CHECK(e.text == before.text && e.has_focus == before.has_focus);
  FUZZ_CHECK(positions_in_text(e));
  if (was_in_text) FUZZ_CHECK(e.anchor == before.anchor);
  check_nearest(e, px, origin, scroll_x);
  check_caret_in_view(e);
}

void flip(Entry& e, uint8_t field, uint8_t value) {
  switch (field % 11) {
    case 0:
      e.editable = value & 1;
      break;
    case 1:
      e.digits_only = value & 1;
      break;
    case 2:
      e.case_mode = value % 4;
      break;
    case 3:
      e.max_length = value % 40;
      break;
    case 4:
      e.select_all_on_click = value & 1;
      break;
    case 5:
      e.sensitive = value & 1;
      break;
    case 6:
      e.has_focus = value & 1;
      break;
    case 7:
      e.visible = value & 1;
      break;
    case 8:
      e.alignment = value % 4 - 1;
      break;
    case 9:
      e.password = value & 1;
      break;
    case 10:
      rounded_style.enabled = value & 1;
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader input(data, size);
  Entry entry("hint", 145, 52, 4 + 3 * input.byte(), 32);
  FUZZ_CHECK(entry.styles->find_style(entry.style_name).font == nullptr);
  Counts counts;
  entry.on_change = [&] { ++counts.changes; };
  entry.on_activate = [&] { ++counts.activations; };

  while (!input.done()) {
    const bool was_in_text = positions_in_text(entry);
    bool carried_out = false;
    switch (input.byte() % 8) {
      case 0: {
        const int px = read_pointer_x(input, entry);
        const int py = read_pointer_y(input, entry);
        carried_out = check_press(entry, px, py, input.byte() % 6);
        break;
      }
      case 1:
        check_drag(entry, read_pointer_x(input, entry));
        carried_out = true;
        break;
      case 2:
        entry.dragging = false;  // as the window does on the release of button 1
        break;
      case 3:
      case 4:
        carried_out = check_key(entry, read_key(input), counts);
        break;
      case 5:
        check_set_text(entry, input.bytes(input.byte()));
        carried_out = true;
        break;
      case 6:
        entry.text = input.bytes(input.byte());
        continue;  // nothing of the entry ran
      case 7: {
        const uint8_t field = input.byte();
        flip(entry, field, input.byte());
        break;
      }
    }
    FUZZ_CHECK(entry.scroll_x >= 0);
    if (was_in_text || carried_out) FUZZ_CHECK(positions_in_text(entry));
  }
  rounded_style.enabled = false;
  return 0;
}
