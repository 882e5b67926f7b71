// The recording as Prometheus metrics: `promtool check metrics` (the format's own linter, with
// the parser Prometheus scrapes with) accepts the file whatever the command and the names hold,
// each family has its help and type, and the figures are the recording's in base units.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "saved/live_prom.h"
#include "saved/prom_text.h"
#include "saved/saved_recording.h"
#include "tests/saved/test_recordings.h"
#include "tests/support/external_tools.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"

namespace {

#define NEED_PROMTOOL()                                                 \
  do {                                                                  \
    if (find_tool("promtool").empty())                                  \
      GTEST_SKIP() << "promtool (Debian: prometheus) is not installed"; \
  } while (0)

// promtool's verdict on the file: empty when it has nothing to say and exits 0.
std::string promtool_complaints(const std::string& path) {
  const ProgramRun run =
      run_program("/bin/sh", {"-c", "exec promtool check metrics < \"$1\"", "sh", path});
  if (run.exit_code == 0 && run.out.empty() && run.err.empty()) return "";
  return "exit " + std::to_string(run.exit_code) + ": " + run.out + run.err;
}

// Sample lines as "NAME{LABELS}" to value text; the comments left out.
std::map<std::string, std::string> samples_of(const std::string& text) {
  std::map<std::string, std::string> samples;
  for (const std::string& line : lines_of(text)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t blank = line.rfind(' ');
    samples[line.substr(0, blank)] = line.substr(blank + 1);
  }
  return samples;
}

// As pushed: without the file's name.
void unnamed_prom(const Recording& recording, FILE* out) { write_saved_prom(recording, out); }

// A command's tree over 10 samples, which used 215 % throughout and exited 3, its RSS peaking at
// sample 7.
Recording finished_tree() {
  Recording recording = tree_recording(3);
  recording.cpu_span_s.assign(10, 0.5);
  recording.cpu_span_s[0] = 0;
  recording.rss_kb[7] = 81920;
  recording.processes[7] = 9;
  recording.sample_count = 10;
  recording.last_sample_s = 4.5;
  recording.ended_s = 4.75;
  recording.end = {CommandEnd::Exited, 3};
  for (NameUsage& name : recording.names) name.peak_rss_kb = name.largest_rss_kb = 2048;
  recording.names[0].largest_rss_kb = 30000;
  return recording;
}

TEST(SavedProm, FiguresInBaseUnitsEachFamilyWithHelpAndType) {
  TempDir dir;
  const std::string text = saved(finished_tree(), unnamed_prom, dir.file("r.prom"));
  const std::map<std::string, std::string> samples = samples_of(text);
  const std::map<std::string, double> expected = {
      {"sparkrec_wall_seconds", 4.5},
      {"sparkrec_cpu_seconds_total", 9.675},  // 9 samples of 2.15 processors for 0.5 s
      {"sparkrec_peak_resident_bytes", 83886080},
      {"sparkrec_largest_process_resident_bytes", 30720000},
      {"sparkrec_peak_processes", 9},
      {"sparkrec_samples_total", 10},
      {"sparkrec_command_exit_status", 3},
      // 2024-05-01 12:00:05.25 UTC and 4.75 s
      {"sparkrec_end_time_seconds", 1714564810},
      {"sparkrec_running", 0},
      {"sparkrec_recording_info{command=\"make -j8\"}", 1},
      {"sparkrec_process_cpu_seconds_total{name=\"ld\"}", 1.8},
      {"sparkrec_process_cpu_seconds_total{name=\"as\"}", 2.25},
      {"sparkrec_process_cpu_seconds_total{name=\"cc1plus\"}", 2.7},
      {"sparkrec_process_peak_resident_bytes{name=\"ld\"}", 2097152},
      {"sparkrec_process_peak_resident_bytes{name=\"as\"}", 2097152},
      {"sparkrec_process_peak_resident_bytes{name=\"cc1plus\"}", 2097152},
  };
  ASSERT_EQ(samples.size(), expected.size()) << text;
  for (const auto& [series, value] : expected) {
    ASSERT_EQ(samples.count(series), 1u) << series << " missing from\n" << text;
    EXPECT_NEAR(std::strtod(samples.at(series).c_str(), nullptr), value, 1e-9) << series;
  }
  // Whole numbers as digits: no exponent anywhere.
  EXPECT_EQ(samples.at("sparkrec_end_time_seconds"), "1714564810");
  // Every family's HELP and TYPE before its samples; counters, and only they, end in _total.
  std::set<std::string> typed;
  std::string type;
  for (const std::string& line : lines_of(text)) {
    char name[128], word[32];
    if (std::sscanf(line.c_str(), "# TYPE %127s %31s", name, word) == 2) {
      typed.insert(name);
      type = word;
      EXPECT_EQ(std::string(name).ends_with("_total"), type == "counter") << line;
      EXPECT_TRUE(text.find(std::string("# HELP ") + name + " ") < text.find(line)) << line;
    } else if (!line.empty() && line[0] != '#') {
      EXPECT_TRUE(typed.count(line.substr(0, line.find_first_of("{ "))) == 1) << line;
    }
  }
}

TEST(SavedProm, SignalOrStopInsteadOfExitStatus) {
  TempDir dir;
  Recording recording = finished_tree();
  recording.end = {CommandEnd::Signalled, 9};
  std::map<std::string, std::string> samples =
      samples_of(saved(recording, unnamed_prom, dir.file("r.prom")));
  EXPECT_EQ(samples["sparkrec_command_signal"], "9");
  EXPECT_EQ(samples.count("sparkrec_command_exit_status"), 0u);
  recording.end = {CommandEnd::StillRunning, 0};
  samples = samples_of(saved(recording, unnamed_prom, dir.file("r.prom")));
  EXPECT_EQ(
      samples.count("sparkrec_command_signal") + samples.count("sparkrec_command_exit_status"), 0u);
  // A process, not a command: no command label and no end.
  recording.command.reset();
  samples = samples_of(saved(recording, unnamed_prom, dir.file("r.prom")));
  for (const auto& [series, value] : samples)
    EXPECT_FALSE(series.starts_with("sparkrec_recording_info") ||
                 series.starts_with("sparkrec_command"))
        << series;
}

// Texts a command line or a process may carry, each as the command and as a name, and what the
// label's value must read in the file.
const struct Hostile {
  const char* text;
  const char* label;
} hostile_texts[] = {
    {"make \"all\"", "make \\\"all\\\""},
    {"a\\b\\\\c\\", "a\\\\b\\\\\\\\c\\\\"},
    {"one\ntwo\n", "one\\ntwo\\n"},
    {"x\"} 1\nsparkrec_running 7\n# TYPE y counter",
     "x\\\"} 1\\nsparkrec_running 7\\n# TYPE y counter"},
    {"\xff\xfe broken \xc3", "\xEF\xBF\xBD\xEF\xBF\xBD broken \xEF\xBF\xBD"},
    {"overlong \xc0\xaf and surrogate \xed\xa0\x80", nullptr},
    {"tab\tcr\rescape\x1b[31mdel\x7f", "tab\tcr\rescape\x1b[31mdel\x7f"},
    {"\\n is not a newline, \\\" not a quote", "\\\\n is not a newline, \\\\\\\" not a quote"},
    {"{name=\"x\"}", "{name=\\\"x\\\"}"},
    {"", ""},
    {"ünïcødé ✓ 日本語", "ünïcødé ✓ 日本語"},
};

TEST(SavedProm, PromtoolAcceptsEveryHostileCommandAndName) {
  NEED_PROMTOOL();
  TempDir dir;
  for (const Hostile& hostile : hostile_texts) {
    SCOPED_TRACE(hex_of(hostile.text));
    Recording recording = finished_tree();
    recording.command = hostile.text;
    recording.names[1].name = hostile.text;
    const std::string text = saved(recording, unnamed_prom, dir.file("h.prom"));
    EXPECT_EQ(promtool_complaints(dir.file("h.prom")), "");
    if (hostile.label != nullptr) {
      const std::string value = prom_label_value(hostile.text);
      EXPECT_EQ(hex_of(value), hex_of(hostile.label));
      EXPECT_NE(text.find("sparkrec_recording_info{command=\"" + value + "\"} 1\n"),
                std::string::npos);
    }
    // A file's name, which the series are labelled with, may hold as much.
    const std::string named_path = dir.file("named.prom");
    FILE* named = std::fopen(named_path.c_str(), "w");
    ASSERT_NE(named, nullptr);
    write_saved_prom(recording, named, hostile.text);
    std::fclose(named);
    EXPECT_EQ(promtool_complaints(named_path), "");
    // The live pushes' figures carry the same label.
    const std::string live_path = dir.file("live.prom");
    FILE* live = std::fopen(live_path.c_str(), "w");
    ASSERT_NE(live, nullptr);
    write_live_prom(LiveFigures{150.0, 2048, 12, 6.5}, std::string(hostile.text), live);
    std::fclose(live);
    EXPECT_EQ(promtool_complaints(live_path), "");
  }
}

TEST(SavedProm, NamesThatReadAlikeStayApart) {
  NEED_PROMTOOL();
  TempDir dir;
  // Past the table's rows the rest is "other", which a process may be called too; two broken
  // names read alike once their bytes are replaced.
  Recording recording = tree_recording(1);
  const char* const names[] = {"other", "a\xff", "a\xfe", "a\xEF\xBF\xBD"};
  for (int i = 0; i < 20; ++i) {
    NameUsage usage;
    usage.name = i < 4 ? names[i] : "p" + std::to_string(i);
    usage.processes = 1;
    usage.cpu_seconds = 100 - i;
    usage.peak_rss_kb = 10 + i;
    recording.names.push_back(usage);
  }
  const std::string text = saved(recording, unnamed_prom, dir.file("n.prom"));
  EXPECT_EQ(promtool_complaints(dir.file("n.prom")), "");
  std::vector<std::string> cpu_series, peak_series;
  for (const std::string& line : lines_of(text)) {
    if (line.starts_with("sparkrec_process_cpu_seconds_total{"))
      cpu_series.push_back(line.substr(0, line.rfind(' ')));
    if (line.starts_with("sparkrec_process_peak_resident_bytes{"))
      peak_series.push_back(line.substr(0, line.rfind(' ')));
  }
  // The table's rows and one for the rest, which has no peak: its names peaked apart.
  EXPECT_EQ(cpu_series.size(), 16u);
  EXPECT_EQ(peak_series.size(), 15u);
  EXPECT_EQ(std::set<std::string>(cpu_series.begin(), cpu_series.end()).size(), cpu_series.size());
  EXPECT_EQ(std::set<std::string>(peak_series.begin(), peak_series.end()).size(),
            peak_series.size());
  EXPECT_NE(text.find("sparkrec_process_cpu_seconds_total{name=\"other #2\"} "), std::string::npos);
  EXPECT_NE(text.find("{name=\"a\xEF\xBF\xBD #3\"}"), std::string::npos);
}

TEST(SavedProm, AFileLabelsEverySeriesWithItsName) {
  TempDir dir;
  const std::string path = dir.file("build.prom");
  FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  write_saved_prom(finished_tree(), file, prom_recording_name(path));
  std::fclose(file);
  const std::map<std::string, std::string> samples = samples_of(read_whole_file(path));
  EXPECT_EQ(samples.size(), 16u);
  for (const auto& [series, value] : samples)
    EXPECT_NE(series.find("{recording=\"build\""), std::string::npos) << series;
  EXPECT_EQ(samples.at("sparkrec_process_cpu_seconds_total{recording=\"build\",name=\"as\"}"),
            "2.25");
  EXPECT_EQ(prom_recording_name("/var/lib/prometheus/node-exporter/CI job.PROM"), "CI job");
  EXPECT_EQ(prom_recording_name("x.prom"), "x");
}

TEST(LiveProm, LatestFiguresAndRunning) {
  TempDir dir;
  const std::string path = dir.file("live.prom");
  FILE* live = std::fopen(path.c_str(), "w");
  ASSERT_NE(live, nullptr);
  write_live_prom(LiveFigures{250.0, 3000, 41, 17.25}, std::nullopt, live);
  std::fclose(live);
  const std::map<std::string, std::string> expected = {
      {"sparkrec_cpu_usage_ratio", "2.5"},
      {"sparkrec_resident_bytes", "3072000"},
      {"sparkrec_cpu_seconds_total", "17.25"},
      {"sparkrec_samples_total", "41"},
      {"sparkrec_running", "1"},
  };
  EXPECT_EQ(samples_of(read_whole_file(path)), expected);
}

}  // namespace
