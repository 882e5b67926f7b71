// The console CSV log: a fixed header of process-count columns, one "sample" row per recording
// run that names it, and a "shutdown" row when the process ends. It stays open across runs with
// the same path; naming another path closes the old log with its shutdown row first. The file
// itself is handled as every log of the program is (frame/csv_log.h).
#pragma once

#include <cstdio>
#include <string>

#include "recorder/run_result.h"

constexpr const char console_log_header[] =
    "timestamp,app,event,processes_total,processes_running,processes_sleeping,"
    "processes_zombie,threads_total";

// The open log, or null: before the first run that names one, and after its shutdown row.
extern FILE* console_log;
// The path the log was last opened with; kept after shutdown.
extern std::string console_log_path;
// A row of the log last opened could not be written (said once on standard error); a console
// run then ends with exit code 1.
extern bool console_log_write_failed;

// Opens the log unless it is open on this file already (creating missing parent directories,
// checking the header of an existing file, refusing one it cannot read back) and writes one
// sample row. False, with one error line in `result` and exit code 2, when the log is refused:
// a file with another first line is left untouched, and an open log stays open. A sample row
// that cannot be written sets exit code 1 and the run goes on.
bool console_log_record_run(const std::string& path, RunResult& result);

// Writes the shutdown row, then closes the log.
void console_log_shutdown();

// The exit-time hook: the shutdown row, if the log is still open.
void console_log_at_exit();
