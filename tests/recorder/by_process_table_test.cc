// The --by-process table from recordings built here: its order, its layout, the "other" row and
// names that are no plain text.
#include "recorder/by_process_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "recorder/name_ranking.h"

namespace {

NameUsage usage(std::string name, int processes, double cpu_seconds, long peak_kb,
                long largest_kb) {
  NameUsage u;
  u.name = std::move(name);
  u.processes = processes;
  u.cpu_seconds = cpu_seconds;
  u.peak_rss_kb = peak_kb;
  u.largest_rss_kb = largest_kb;
  return u;
}

Recording with_names(std::vector<NameUsage> names) {
  Recording recording;
  recording.names = std::move(names);
  return recording;
}

TEST(ByProcessTable, MostCpuFirstInAlignedColumns) {
  // First seen: the shell, make, then the compilers and the assembler.
  const Recording recording = with_names({
      usage("sh", 3, 0.012, 1536, 512),
      usage("make", 1, 0.25, 8192, 8192),
      usage("cc1plus", 4, 12.345, 831795, 215450),
      usage("as", 4, 0.101, 8192, 2150),
  });
  EXPECT_EQ(by_process_table(recording),
            (std::vector<std::string>{
                "name     processes   CPU s  share  peak RSS  largest RSS",
                "cc1plus          4  12.345  97.1%  812.3 MB     210.4 MB",
                "make             1   0.250   2.0%    8.0 MB       8.0 MB",
                "as               4   0.101   0.8%    8.0 MB       2.1 MB",
                "sh               3   0.012   0.1%    1.5 MB       0.5 MB",
            }));
}

TEST(ByProcessTable, TiesGoToTheLargerMemoryThenToTheFirstSeen) {
  const Recording recording = with_names({
      usage("first", 1, 1.0, 100, 100),
      usage("second", 1, 1.0, 100, 100),
      usage("bigger", 1, 1.0, 200, 200),
      usage("odd", 1, std::nan(""), 900, 900),  // no number: counts as no CPU
      usage("busy", 1, 2.0, 10, 10),
  });
  std::vector<std::string> order;
  for (const NameUsage* name : names_by_cpu(recording)) order.push_back(name->name);
  EXPECT_EQ(order, (std::vector<std::string>{"busy", "bigger", "first", "second", "odd"}));
  EXPECT_DOUBLE_EQ(names_cpu_seconds(recording), 5.0);
  const std::vector<std::string> lines = by_process_table(recording);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[5], "odd             1  0.000   0.0%    0.9 MB       0.9 MB");
}

// "n" and the number, appended: GCC 12 at -O3 warns (-Wrestrict, falsely) about "n" + a string.
std::string name_of(int k) {
  std::string name = "n";
  name += std::to_string(k);
  return name;
}

TEST(ByProcessTable, PastFifteenNamesTheRestShareAnOtherRow) {
  struct Case {
    int names;
    bool other;
  } cases[] = {{1, false}, {15, false}, {16, true}, {40, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names);
    std::vector<NameUsage> names;
    // Name k used k + 1 seconds on k + 1 processes; its peak and largest grow with it.
    for (int k = 0; k < c.names; ++k)
      names.push_back(
          usage(name_of(k), k + 1, k + 1.0, 1024L * (k + 1), 512L * (k + 1)));
    const std::vector<std::string> lines = by_process_table(with_names(names));
    const int rows = std::min(c.names, by_process_table_rows);
    ASSERT_EQ(lines.size(), 1u + rows + (c.other ? 1 : 0));
    // The largest first: the last name given heads the table.
    EXPECT_EQ(lines[1].substr(0, lines[1].find(' ')), name_of(c.names - 1));
    if (!c.other) continue;
    // The rest are names 0 .. names - 16: processes and seconds summed, the largest single set
    // that of the biggest of them, no peak.
    const int rest = c.names - by_process_table_rows;
    const int processes = rest * (rest + 1) / 2;
    const double total = c.names * (c.names + 1) / 2.0;
    char expected[128];
    std::snprintf(expected, sizeof expected, "%d  %.3f  %.1f%%  -  %.1f MB", processes,
                  static_cast<double>(processes), processes * 100.0 / total, rest * 0.5);
    std::string squeezed;  // the other row with each run of blanks as two
    for (char ch : lines.back().substr(lines.back().find(' ')))
      if (ch != ' ' || (squeezed.size() < 2 || squeezed.substr(squeezed.size() - 2) != "  "))
        squeezed += ch;
    EXPECT_EQ(lines.back().substr(0, 5), "other");
    EXPECT_EQ(squeezed, std::string("  ") + expected);
    // Every line as long as the header: the columns line up.
    for (const std::string& line : lines) EXPECT_EQ(line.size(), lines[0].size()) << line;
  }
}

// Characters of UTF-8 text: every byte that is no continuation byte.
size_t characters(const std::string& text) {
  size_t count = 0;
  for (unsigned char ch : text) count += (ch & 0xC0) != 0x80;
  return count;
}

TEST(ByProcessTable, NamesThatAreNoPlainTextCannotReachTheTerminal) {
  struct Case {
    std::string name;
    std::string shown;
  } cases[] = {
      {"\x1b[2Jwipe", "?[2Jwipe"},
      {"tab\there", "tab?here"},
      {"bad\xFF\xC0", "bad??"},
      {"c1 \xC2\x9B", "c1 ?"},
      {"\x7F", "?"},
      {"caf\xC3\xA9 cr\xC3\xA8me", "caf\xC3\xA9 cr\xC3\xA8me"},
      {"Web Content", "Web Content"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    const std::vector<std::string> lines =
        by_process_table(with_names({usage(c.name, 1, 1, 4, 4), usage("sh", 1, 0.5, 4, 4)}));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[1].starts_with(c.shown + "  ")) << lines[1];
    // Padded by characters, not bytes: every line as wide as the header.
    for (const std::string& line : lines) EXPECT_EQ(characters(line), characters(lines[0])) << line;
  }
}

TEST(ByProcessTable, NothingUsedGivesNoShares) {
  const std::vector<std::string> lines = by_process_table(
      with_names({usage("sleep", 1, 0, 2048, 2048), usage("sh", 1, 0, 1024, 1024)}));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "sleep          1  0.000   0.0%    2.0 MB       2.0 MB");
  EXPECT_EQ(lines[2], "sh             1  0.000   0.0%    1.0 MB       1.0 MB");
}

}  // namespace
