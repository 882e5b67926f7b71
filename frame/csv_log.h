// The file side of the program's two CSV logs, the console log and the window's event log: open
// a log whose first line must be a given header, append whole rows, and say once when a row
// could not be written. Each log keeps its own header, rows and messages; the rules for the file
// are these, for both.
//
// The first line is checked and the header written with an advisory lock (flock) held on the
// file, and so is every row: any number of processes that open the same new log at once leave
// one header between them, and their rows never interleave. The lock is waited for briefly only
// (half a second to open, a tenth for a row): a lock another program keeps holds up neither the
// run nor its end, and a row is then written without it, in one append. Only regular files are read back;
// anything else that can be opened for writing without waiting (a FIFO with a reader, a
// terminal, /dev/null) is written to as a stream, header first.
#pragma once

#include <cstdio>
#include <string>

enum class CsvLogOutcome {
  Opened,         // ready for rows: the header was there, or has been written
  ForeignHeader,  // the first line is not the header; the file is left exactly as it was
  CannotOpen,     // the path cannot be used: no permission (to write, or to read back a file
                  // that is there), a FIFO nobody reads, a directory, ...
  CannotWrite,    // the header could not be written; the file is left as it was
};

struct CsvLogOpening {
  CsvLogOutcome outcome = CsvLogOutcome::CannotOpen;
  FILE* file = nullptr;    // Opened: the log, appending, close-on-exec; written with one write
                           // call per row, never through the stream's buffer
  std::string first_line;  // ForeignHeader: the line as found without its line end (trailing CR
                           // and LF removed, cut at 4095 bytes), NUL bytes shown as "\0"
  int error_number = 0;    // CannotOpen, CannotWrite: the system's reason
};

// Creates the missing parent directories of `path`, then opens it as a log with `header`. An
// empty file gets the header; a file whose last line lacks its "\n" (a run that crashed in the
// middle of a row) gets one first, so the next row starts on a line of its own.
CsvLogOpening open_csv_log(const std::string& path, const std::string& header);

// The time of writing for a row: UTC, "%Y-%m-%dT%H:%M:%SZ".
std::string csv_timestamp();

// Appends one row, stamped with the time of writing, to a log that `open_csv_log` opened:
// `fields` is the row after its timestamp and comma, "\n" included. A regular file found empty
// (another program truncated it) gets `header` first, in the same write. A row is written whole
// or not at all: what part of it reached a regular file is taken back. False when it could not
// be written; the first such row of a log prints
//   "sparkrec: error: cannot write logging file PATH: REASON"
// on standard error and sets `write_failed`, which keeps later failures of the same log quiet.
// Later rows are still tried. Does nothing, and answers false, when `file` is null.
bool append_csv_row(FILE* file, const std::string& path, const std::string& header,
                    const std::string& fields, bool& write_failed);
