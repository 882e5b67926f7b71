/*
 * Pins down how a run's result becomes the three strings an output panel shows: report, status and
 * summary. Most cases build a result by hand, while the example recording supplies a realistic
 * one. Report text is sanitised to ASCII, joined with the diagnostics and then cut to a length,
 * and the summary comes from the last diagnostic or, without one, from the report's last line with
 * text. The final test covers trimming a text in place to its last lines.
 */
#include "app/output_panel_text.h"

#include <gtest/gtest.h>

#include <string>

#include "recorder/example_recording.h"

// With `lines` left out the result carries no diagnostics, which sends the summary down its
// report-line path.
static RunResult report(std::string text, std::vector<std::string> lines = {}) {
  RunResult result;
  result.text = std::move(text);
  result.lines = std::move(lines);
  return result;
}

// Trailing empty lines are skipped, so "one\ntwo\n\n" still gives "two"; text with no filled line
// gives an empty summary. The cut is at 110 bytes, tried from both sides.
TEST(ReportSummaryLine, IsTheLastLineWithText) {
  const std::string long_line(200, 'x');
  struct Case {
    const char* name;
    std::string text;
    std::string summary;
  } cases[] = {
      {"last line", "one\ntwo\n", "two"},
      {"report ending with two LFs", "one\ntwo\n\n", "two"},
      {"no final LF", "one\ntwo", "two"},
      {"single line", "only\n", "only"},
      {"empty", "", ""},
      {"only LFs", "\n\n\n", ""},
      {"sanitised", "cpu%: ▁█  max 9.0 %\n", "cpu%: .@  max 9.0 %"},
      {"200 bytes cut to 110", "first\n" + long_line + "\n", std::string(110, 'x')},
      {"110 bytes kept whole", std::string(110, 'y') + "\n", std::string(110, 'y')},
  };
  for (const Case& c : cases) EXPECT_EQ(report_summary_line(report(c.text)), c.summary) << c.name;
}

TEST(ReportSummaryLine, OfTheExampleRecordingIsItsClosingLine) {
  EXPECT_EQ(report_summary_line(make_example_recording()), "example recording, nothing sampled");
}

TEST(RunResultPanelTexts, BodyIsReportThenDiagnosticsEachWithLineFeed) {
  PanelTexts texts = run_result_panel_texts(
      report("rss : ▆█  max 61.0 MB\n", {"sparkrec: \x1b[1mfirst\x1b[0m", "second é"}),
      "record: rc 2", 0);
  EXPECT_EQ(texts.report, "rss : *@  max 61.0 MB\nsparkrec: first\nsecond ??\n");
  EXPECT_EQ(texts.status, "record: rc 2");
  EXPECT_EQ(texts.summary, "second ??");
}

// The 110-byte cut applies to report lines only; a diagnostic of 200 bytes comes through whole.
TEST(RunResultPanelTexts, SummaryIsTheLastDiagnosticInFull) {
  const std::string long_line(200, 'd');
  PanelTexts texts = run_result_panel_texts(report("sample 1\n", {"early", long_line}), "s", 0);
  EXPECT_EQ(texts.summary, long_line);
}

TEST(RunResultPanelTexts, WithoutDiagnosticsSummaryIsCutReportLine) {
  PanelTexts texts = run_result_panel_texts(report(std::string(200, 'r') + "\n\n"), "s", 0);
  EXPECT_EQ(texts.summary, std::string(110, 'r'));
}

TEST(RunResultPanelTexts, StatusIsSanitised) {
  EXPECT_EQ(run_result_panel_texts(report(""), "rc \x1b[31m1\x1b[0m\r", 0).status, "rc 1?");
}

TEST(RunResultPanelTexts, EmptyResultLeavesReportAndSummaryEmpty) {
  PanelTexts texts = run_result_panel_texts(RunResult(), "record: rc 0", 0);
  EXPECT_EQ(texts.report, "");
  EXPECT_EQ(texts.summary, "");
  EXPECT_EQ(texts.status, "record: rc 0");
}

// Zero and negative lengths mean no cut. The limit counts the joined body, so 15 drops just the
// final LF after "diag".
TEST(RunResultPanelTexts, BodyIsCutToAPositiveMaxLength) {
  const RunResult result = report("0123456789\n", {"diag"});  // body: 16 bytes
  struct Case {
    int max_length;
    std::string report;
  } cases[] = {
      {0, "0123456789\ndiag\n"},
      {-1, "0123456789\ndiag\n"},
      {16, "0123456789\ndiag\n"},
      {100, "0123456789\ndiag\n"},
      {15, "0123456789\ndiag"},
      {4, "0123"},
      {1, "0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(run_result_panel_texts(result, "s", c.max_length).report, c.report) << c.max_length;
}

// Unlike a run's status, this one keeps its raw UTF-8 bytes, while the report beside it is still
// sanitised.
TEST(ExamplePanelTexts, StatusIsKeptAsGiven) {
  PanelTexts texts = example_panel_texts(make_example_recording(), "mock data \xE2\x96\x81", 0);
  EXPECT_EQ(texts.status, "mock data \xE2\x96\x81");
  EXPECT_NE(texts.report.find("cpu%: .:+#*-@+-.  max 90.0 %\n"), std::string::npos);
  EXPECT_EQ(texts.summary, "example recording, nothing sampled");
}

TEST(ExamplePanelTexts, ReportIsCutToMaxLength) {
  EXPECT_EQ(example_panel_texts(make_example_recording(), "mock data", 8).report, "sample 1");
}

// For the 14-byte text, 10 reaches back to offset 4, where "two" begins; 9 lands inside "two", so
// that line goes entirely.
TEST(KeepLastLines, KeepsTheLinesThatBeginWithinTheLastBytes) {
  struct Case {
    const char* text;
    size_t most;
    const char* kept;
  } cases[] = {
      {"one\ntwo\nthree\n", 100, "one\ntwo\nthree\n"},  // fits
      {"one\ntwo\nthree\n", 10, "two\nthree\n"},         // "two" begins 10 bytes from the end
      {"one\ntwo\nthree\n", 9, "three\n"},
      {"one\ntwo\nthree", 5, "three"},
      {"one\ntwo\nthree\n", 3, "three\n"},  // a last line longer than that stays whole
      {"a long single line\n", 4, "a long single line\n"},
  };
  for (const Case& c : cases) {
    // A fresh copy per case, since the call edits its argument.
    std::string text = c.text;
    keep_last_lines(text, c.most);
    EXPECT_EQ(text, c.kept) << c.text << " " << c.most;
  }
}
