// Where things are in the program's window, as the end-to-end tests see it from outside: the
// strips and boxes they read, the points they click, and the looks they run in. Written down
// here, not taken from the program's layout table, so that the tests check the table too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>

// Boxes in window coordinates.
struct Box {
  int x, y, w, h;
};
constexpr Box status_strip{20, 186, 720, 22};
constexpr Box summary_strip{20, 520, 740, 22};   // a long diagnostic is cut at the label's edge
constexpr Box chart_box{20, 212, 720, 176};      // the report's chart, above its text
constexpr Box report_inside{23, 399, 714, 106};  // the report view without its border

// The report view's lines: five in either look (the rounded look's wider margins are at the
// sides only). A report with more is shown by its last lines.
constexpr int report_lines_plain = 5, report_lines_rounded = 5;

// Where to click.
constexpr int pid_x = 200, pid_y = 28, command_x = 300, command_y = 68;
constexpr int interval_x = 200, samples_x = 500, fields_y = 108;
constexpr int record_x = 95, selftest_x = 255, example_x = 435, buttons_y = 157;

// A theme, the colour its labels' text is drawn in, and the colour of the text in its fields
// and report view where that differs: a palette whose text falls short of 4.5:1 on the fields'
// face gets a readable one derived from it (0: the same as the labels').
struct Look {
  const char* theme;  // empty: none
  uint32_t text;
  uint32_t field_text = 0;
  uint32_t in_fields() const { return field_text != 0 ? field_text : text; }
};
constexpr Look plain{"", 0x141414};
constexpr Look nord_look{"nord", 0xECEFF4};
// Solarized's text on its fields' face: 4.39:1 light, 4.86:1 dark but 3.97:1 at the gradient's top;
// derived, it aims at 4.9:1.
constexpr Look solarized_light{"solarized-light", 0x586E75, 0x4B5E63};
constexpr Look solarized_dark{"solarized-dark", 0x93A1A1, 0xA8B3B3};
inline void PrintTo(const Look& look, std::ostream* out) {
  *out << (*look.theme ? look.theme : "no theme");
}

// A test name for a look: its theme, or "none", with '-' made '_'.
inline std::string look_name(const Look& look) {
  std::string name = *look.theme ? look.theme : "none";
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}
