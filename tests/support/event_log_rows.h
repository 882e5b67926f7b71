// The window mode's event log as a test reads it back: one letter per row, so that a whole log
// can be compared with a pattern such as "Hs+S".
#pragma once

#include <string>

// 'H' the header, 's' a sample row, 'S' the shutdown row, '?' anything else: a torn row, a row
// with the wrong number of fields or a bad timestamp, and a last line without its line end.
std::string event_log_shape(const std::string& text);

// How many rows of `shape` are `row`.
int rows_of(const std::string& shape, char row);
