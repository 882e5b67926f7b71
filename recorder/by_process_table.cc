/*
 * Builds the per-name table in two passes. The first turns the ranked names into rows of finished
 * text, folding those past the row limit into one; the second measures the rows and pads them into
 * lines. Widths depend on every row, so no line can be laid out before the last row is in.
 */
#include "recorder/by_process_table.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "frame/format_message.h"
#include "recorder/name_ranking.h"
#include "recorder/valid_utf8.h"

namespace {

constexpr int figure_columns = 5;
constexpr std::array<const char*, figure_columns> figure_headers = {"processes", "CPU s", "share",
                                                                    "peak RSS", "largest RSS"};

struct Row {
  std::string name;
  size_t name_width = 0;  // in characters
  std::array<std::string, figure_columns> figures;
};

// The name as it may reach a terminal, and how many characters it takes.
Row named_row(std::string_view name) {
  Row row;
  // The width grows by one per step, not per byte: a two-byte letter counts one column, and so
  // does a '?'.
  for (size_t at = 0; at < name.size(); ++row.name_width) {
    char32_t code_point = 0;
    const size_t length = utf8_sequence_at(name, at, code_point);
    const bool printable = length > 0 && code_point >= 0x20 && code_point != 0x7F &&
                           !(code_point >= 0x80 && code_point < 0xA0);
    if (printable)
      row.name.append(name.data() + at, length);
    else
      row.name += '?';
    // A length of 0 still moves on one byte, so the loop ends and decoding resumes at the next
    // byte.
    at += length > 0 ? length : 1;
  }
  return row;
}

std::string megabytes(long kb) {
  return format_message("%.1f MB", static_cast<double>(kb) / 1024.0);
}

// Without any CPU time the share is 0.0% rather than a division by zero.
std::string share_text(double cpu_seconds, double total) {
  return format_message("%.1f%%", total > 0 ? cpu_seconds * 100.0 / total : 0.0);
}

}  // namespace

std::vector<std::string> by_process_table(const Recording& recording) {
  const std::vector<const NameUsage*> names = names_by_cpu(recording);
  const double total = names_cpu_seconds(recording);
  std::vector<Row> rows;
  Row header = named_row("name");
  for (int c = 0; c < figure_columns; ++c) header.figures[c] = figure_headers[c];
  // The header is a row like the others, so its cells count towards the column widths.
  rows.push_back(header);

  const size_t shown = std::min(names.size(), static_cast<size_t>(by_process_table_rows));
  for (size_t i = 0; i < shown; ++i) {
    const NameUsage& name = *names[i];
    Row row = named_row(name.name);
    const double cpu = counted_cpu_seconds(name);
    row.figures = {std::to_string(name.processes), format_message("%.3f", cpu),
                   share_text(cpu, total), megabytes(name.peak_rss_kb),
                   megabytes(name.largest_rss_kb)};
    rows.push_back(row);
  }
  // With 18 names, 15 get their own row and the last 3 are combined here.
  if (names.size() > shown) {
    long processes = 0;
    double cpu = 0;
    long largest_kb = 0;
    for (size_t i = shown; i < names.size(); ++i) {
      processes += names[i]->processes;
      cpu += counted_cpu_seconds(*names[i]);
      // A maximum, not a sum: the column reports a single process.
      largest_kb = std::max(largest_kb, names[i]->largest_rss_kb);
    }
    Row other = named_row("other");
    other.figures = {std::to_string(processes), format_message("%.3f", cpu), share_text(cpu, total),
                     "-", megabytes(largest_kb)};
    rows.push_back(other);
  }

  size_t name_width = 0;
  std::array<size_t, figure_columns> widths{};
  for (const Row& row : rows) {
    name_width = std::max(name_width, row.name_width);
    for (int c = 0; c < figure_columns; ++c) widths[c] = std::max(widths[c], row.figures[c].size());
  }
  std::vector<std::string> lines;
  lines.reserve(rows.size());
  for (const Row& row : rows) {
    std::string line = row.name;
    line.append(name_width - row.name_width, ' ');
    for (int c = 0; c < figure_columns; ++c) {
      // The widest cell gets just the two separating blanks; "15" under "processes" as the widest
      // gets 2 + 9 - 2 = 9.
      line.append(2 + widths[c] - row.figures[c].size(), ' ');
      line += row.figures[c];
    }
    lines.push_back(std::move(line));
  }
  return lines;
}
