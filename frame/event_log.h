// The window mode's CSV event log: a header checked on open, UTC-stamped event rows, and a
// "shutdown" row when the process ends. One instance per process, guarded by event_log_mutex.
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

  // Creates missing parent directories, checks or writes the header. On false `error` says why;
  // an existing file's content is then left exactly as it was. Only regular files are checked:
  // a FIFO or a device is written to without reading from it first.
  bool open(const std::string& path, const std::string& app,
            const std::vector<std::string>& columns, std::string& error);

  // One row, flushed. The caller holds event_log_mutex; no-op when not open.
  void append(const std::vector<std::string>& values, const char* event);

  // Static end of life: the shutdown row without the mutex, if still open.
  ~EventLog();
};

extern EventLog event_log;
extern std::mutex event_log_mutex;

// Writes the "shutdown" row under event_log_mutex and closes the log; registered with atexit
// after a successful open, and called by the worker before it ends the process.
void event_log_shutdown();
