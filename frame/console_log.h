// The console CSV log: a fixed header of process-count columns, one "sample" row per recording
// run that names it, and a "shutdown" row when the process ends. It stays open across runs with
// the same path; naming another path closes the old log with its shutdown row first.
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

// Creates missing parent directories, checks the header of an existing file (a file with
// another first line is refused and left untouched), opens the log if needed and writes one
// sample row. False, with one error line in `result` and exit code 2, when the log is refused.
bool console_log_record_run(const std::string& path, RunResult& result);

// Writes the shutdown row, then flushes and closes the log.
void console_log_shutdown();

// The exit-time hook: the shutdown row, if the log is still open.
void console_log_at_exit();
