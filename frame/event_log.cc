// The event log's own part: its header from the column list, its messages and row format, and
// the shutdown row written once. Opening and writing the file are the CSV log core's.
#include "frame/event_log.h"

#include <cstring>

#include "frame/csv_log.h"

// The mutex is defined first so that it outlives the log during static destruction.
std::mutex event_log_mutex;
EventLog event_log;

namespace {

std::string header_line(const std::vector<std::string>& columns) {
  std::string header = "timestamp,app,event";
  for (const std::string& column : columns) header += "," + column;
  return header;
}

void write_shutdown_and_close(EventLog& log) {
  if (log.file == nullptr || log.closed) return;
  log.append({}, "shutdown");
  std::fclose(log.file);
  log.file = nullptr;
  log.closed = true;
}

}  // namespace

bool EventLog::open(const std::string& log_path, const std::string& app_name,
                    const std::vector<std::string>& column_names, std::string& error) {
  app = app_name;
  columns = column_names;
  const std::string expected = header_line(columns);
  CsvLogOpening opening = open_csv_log(log_path, expected);
  switch (opening.outcome) {
    case CsvLogOutcome::Opened:
      break;
    case CsvLogOutcome::ForeignHeader:
      error = "logging file " + log_path + " exists with different header '" + opening.first_line +
              "', expected '" + expected + "'; refusing to append/truncate";
      return false;
    case CsvLogOutcome::CannotOpen:
      error = "cannot open logging file " + log_path + ": " + std::strerror(opening.error_number);
      return false;
    case CsvLogOutcome::CannotWrite:
      error = "cannot write logging file " + log_path + ": " + std::strerror(opening.error_number);
      return false;
  }
  file = opening.file;
  path = log_path;
  write_failed = false;
  closed = false;
  return true;
}

void EventLog::append(const std::vector<std::string>& values, const char* event) {
  if (file == nullptr) return;
  std::string fields = app + "," + (event ? event : "");
  for (size_t i = 0; i < columns.size(); ++i) {
    fields += ',';
    if (i < values.size()) fields += values[i];
  }
  fields += '\n';
  append_csv_row(file, path, header_line(columns), fields, write_failed);
}

EventLog::~EventLog() { write_shutdown_and_close(*this); }

void event_log_shutdown() {
  std::lock_guard<std::mutex> lock(event_log_mutex);
  write_shutdown_and_close(event_log);
}
