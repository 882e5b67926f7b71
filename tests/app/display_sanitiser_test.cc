/*
 * Pins down the byte-by-byte mapping of `sanitize_for_display` in one table: printable ASCII, tab
 * and line feed pass, the eight block characters become a ramp of ASCII signs, colour sequences
 * vanish, and other bytes turn into "?".
 */
#include "app/display_sanitiser.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

// Each unmapped byte gives its own "?", so a three-byte character off the ramp shows as three. In
// "\xE2\xE2\x96\x81" the first byte starts no block and gives "?", then the remaining three are
// read afresh as "▁" and give ".".
TEST(DisplaySanitiser, MapsEveryByteAsTheCoreFontNeeds) {
  struct Case {
    const char* name;
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain ASCII, tab and line feed", "a b\t~c\n", "a b\t~c\n"},
      {"empty", "", ""},
      {"the eight blocks in order", "▁▂▃▄▅▆▇█", ".:-=+*#@"},
      {"a sparkline row", "cpu%: ▁▂▃█ 90.0", "cpu%: .:-@ 90.0"},
      {"colour sequences", "\x1b[1;31mred\x1b[0m word", "red word"},
      {"sequence ends at its first letter", "\x1b[?25lx", "x"},
      {"sequence without a letter runs to the end", "ok\x1b[12;3\n4", "ok"},
      {"stray escape", "a\x1bx", "a?x"},
      {"escape as the last byte", "a\x1b", "a?"},
      {"escape before a sequence", "\x1b\x1b[0mx", "?x"},
      {"two-byte UTF-8", "caf\xC3\xA9", "caf??"},
      {"just past the ramp", "\xE2\x96\x89", "???"},
      {"just before the ramp", "\xE2\x96\x80", "???"},
      {"other three-byte character", "\xE2\x82\xAC", "???"},
      {"CR LF line end", "line\r\n", "line?\n"},
      {"lone 0xE2 as the last byte", "x\xE2", "x?"},
      {"0xE2 0x96 at the end", "x\xE2\x96", "x??"},
      {"lone 0xE2 before a block", "\xE2\xE2\x96\x81", "?."},
      {"other control bytes and DEL", "\x01\x1f\x7f"s + '\0', "????"},
      {"high bytes", "\x80\xff", "??"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_for_display(c.text), c.shown) << c.name;
}
