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
constexpr Box summary_strip{20, 520, 740, 22};   // a long diagnostic runs past the label's edge
constexpr Box report_inside{23, 215, 714, 290};  // the report view without its border

// Where to click.
constexpr int pid_x = 200, pid_y = 28, command_x = 300, command_y = 68;
constexpr int interval_x = 200, samples_x = 500, fields_y = 108;
constexpr int record_x = 95, selftest_x = 255, example_x = 435, buttons_y = 157;

// A theme and the colour its text is drawn in.
struct Look {
  const char* theme;  // empty: none
  uint32_t text;
};
constexpr Look plain{"", 0x141414};
inline void PrintTo(const Look& look, std::ostream* out) {
  *out << (*look.theme ? look.theme : "no theme");
}

// A test name for a look: its theme, or "none", with '-' made '_'.
inline std::string look_name(const Look& look) {
  std::string name = *look.theme ? look.theme : "none";
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}
