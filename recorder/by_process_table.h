// `--by-process`: what each command name of a recording used, as a table for standard error,
// most CPU first (name_ranking.h). One header line, then per name its processes, CPU seconds,
// share of the tree's CPU, the peak of its summed resident sets and its largest single one:
//
//   name     processes   CPU s  share  peak RSS  largest RSS
//   cc1plus          4  12.345  97.1%  812.3 MB     210.4 MB
//   make             1   0.250   2.0%    8.0 MB       8.0 MB
//   as               4   0.101   0.8%    8.0 MB       2.1 MB
//   sh               3   0.012   0.1%    1.5 MB       0.5 MB
//
// Names are left-aligned, figures right-aligned under their headers, two blanks apart, each
// column as wide as its widest cell. Past by_process_table_rows names the rest share one "other"
// row: their processes, CPU and share summed, their largest single resident set, and "-" for
// the peak, which is not known for names that peaked at different samples.
#pragma once

#include <string>
#include <vector>

#include "recorder/recording.h"

constexpr int by_process_table_rows = 15;

// The table's lines, without newlines. A name's bytes that are no printable UTF-8 (control
// characters, escape sequences, broken sequences) are shown as '?', so that a process cannot
// write to the terminal through its name.
std::vector<std::string> by_process_table(const Recording& recording);
