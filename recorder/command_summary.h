// The line a --cmd recording ends with on standard error, as time(1) ends a command with one:
// how the command ended and what its whole tree used, for example
//   sparkrec: make -j4: exited 0 after 41.2 s, 152.3 s CPU (mean 370 %, peak 406 %), peak RSS 782.0 MB, 12 processes
// or, when sparkrec stopped a command that was still running,
//   sparkrec: make -j4: still running after 20 samples (10.0 s), stopped; --until-exit records it to its end
// Everything after the command comes from command_end_words, the one place to add a figure.
#pragma once

#include <string>
#include <vector>

#include "recorder/recording.h"

// How the command ended and what it used, from the recording's points: the part of the line
// after "sparkrec: COMMAND: ". Empty without a command or without samples. `with_largest`: the
// largest single process's RSS beside the tree's, where the tree had more than one.
std::string command_end_words(const Recording& recording, bool with_largest = true);

// "sparkrec: COMMAND: " and the words, on one line: the command's control characters shown as
// blanks, and a command too long for the line shortened with "..." so that the line fits
// `columns` (0: any width), keeping at least half of them.
std::string command_summary_line(const Recording& recording, int columns);

// The same line fitted to `columns` (0: any width): the command shortened first, as above; then,
// if the line is still too wide, the words go on to further lines, each broken only where a
// clause ends, after a comma or semicolon or before a parenthesis (at any other blank if no such
// place fits), so that every line starts clean and no word is ever cut.
std::vector<std::string> command_summary_lines(const Recording& recording, int columns);

// The width of the terminal `fd` is, or 0 when it is none.
int terminal_columns(int fd);
