// Where things are in the program's window, as the end-to-end tests see it from outside: the
// strips and boxes they read and the points they click (the looks they run in are in
// window_looks.h). Written down here, not taken from the program's layout table, so that the
// tests check the table too.
#pragma once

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
