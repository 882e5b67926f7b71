// The window mode's CSV event log: a header checked on open, UTC-stamped event rows, and a
// "shutdown" row when the process ends. One instance per process, guarded by event_log_mutex.
// The file itself is handled as every log of the program is (frame/csv_log.h): locked while it
// is checked and while each row is written, refused when it cannot be read back.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

struct EventLog {
  FILE* file = nullptr;              // open for appending; null before open and after shutdown
  std::string app;                   // the "app" column
  std::vector<std::string> columns;  // extra columns after timestamp,app,event
  bool closed = true;
  std::string path;           // the file, as named in the write-error message
  bool write_failed = false;  // a row could not be written; said once, later rows still tried

  // Creates missing parent directories, checks or writes the header. On false `error` says why;
  // an existing file's content is then left exactly as it was.
  bool open(const std::string& path, const std::string& app,
            const std::vector<std::string>& columns, std::string& error);

  // One row, written whole or not at all. The caller holds event_log_mutex; no-op when not open.
  // A row that cannot be written is reported once on standard error; the log stays open.
  void append(const std::vector<std::string>& values, const char* event);

  // Static end of life: the shutdown row without the mutex, if still open.
  ~EventLog();
};

extern EventLog event_log;
extern std::mutex event_log_mutex;

// Writes the "shutdown" row under event_log_mutex and closes the log; registered with atexit
// after a successful open, and called by the worker before it ends the process.
void event_log_shutdown();
