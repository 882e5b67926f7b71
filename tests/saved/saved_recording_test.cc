// The three saved formats, read back by real parsers (python3's csv, json and xml modules) and
// the plot rendered by a real SVG renderer (rsvg-convert), then decoded with libpng.
#include "saved/saved_recording.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "frame/themes.h"
#include "recorder/valid_utf8.h"
#include "saved/svg_plot_layout.h"
#include "tests/saved/test_recordings.h"
#include "tests/support/external_tools.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"

namespace {

// Every row the csv module reads, its fields as the module gives them, joined by '|'.
const char csv_script[] = R"(
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    for row in csv.reader(f):
        print('|'.join(row))
)";

// The file is checked through the csv module rather than byte by byte, so quoting style may change
// but the fields may not. The CPU field of row 1 is empty, not 0: the first sample has no earlier
// one to measure against, and a reader must be able to tell that from an idle process.
TEST(SavedCsv, HeaderAndOneRowPerSampleTaken) {
  NEED_PYTHON();
  TempDir dir;
  Recording recording = small_recording();
  // Only the first point_count entries count. The vectors may be longer, and the writer has to
  // stop at this count rather than at their size.
  recording.point_count = 4;  // the fifth entry was reserved, never taken
  saved(recording, write_saved_csv, dir.file("r.csv"));
  ProgramRun read = run_python(csv_script, {dir.file("r.csv")});
  ASSERT_EQ(read.exit_code, 0) << read.err;
  EXPECT_EQ(lines_of(read.out), (std::vector<std::string>{
                                    "sample|elapsed_s|cpu_percent|rss_kb|processes",
                                    "1|0.000||3400|1",
                                    "2|0.500|12.3|4400|2",
                                    "3|1.001|24.5|5400|3",
                                    "4|1.500|36.8|6400|4",
                                }));
}

// Below a millisecond the times carry microseconds: samples 20 us apart keep their own times.
TEST(SavedCsv, TimesCarryEnoughDecimalsForTheInterval) {
  NEED_PYTHON();
  TempDir dir;
  Recording recording = small_recording();
  recording.point_count = 3;
  recording.interval = 0.00002;
  // With three decimals all three times would read 0.000. The last one is 41 us and not 40, so a
  // writer that printed index times interval instead of the sample's own time would give 0.000040
  // and fail.
  recording.elapsed_s = {0, 0.00002, 0.000041};
  saved(recording, write_saved_csv, dir.file("r.csv"));
  ProgramRun read = run_python(csv_script, {dir.file("r.csv")});
  ASSERT_EQ(read.exit_code, 0) << read.err;
  EXPECT_EQ(lines_of(read.out), (std::vector<std::string>{
                                    "sample|elapsed_s|cpu_percent|rss_kb|processes",
                                    "1|0.000000||3400|1",
                                    "2|0.000020|12.3|4400|2",
                                    "3|0.000041|24.5|5400|3",
                                }));
}

// The parsed object, one fact a line; NaN or Infinity anywhere makes it fail, as does a byte
// that is not UTF-8 (the file is read strictly).
const char json_script[] = R"(
import json, sys
def refuse(constant):
    raise ValueError('not JSON: ' + constant)
with open(sys.argv[1], encoding='utf-8') as f:
    d = json.load(f, parse_constant=refuse)
print(d['pid'])
print('null' if d['command'] is None else d['command'].encode('utf-8').hex())
print(repr(d['interval']), d['started'], d['sample_count'], d['point_count'])
s = d['samples']
for row in zip(s['sample'], s['elapsed_s'], s['cpu_percent'], s['rss_kb'], s['processes']):
    print(*[json.dumps(v) for v in row])
print(*[len(s[k]) for k in ('sample', 'elapsed_s', 'cpu_percent', 'rss_kb', 'processes')])
print(d['max_cpu_percent'], d['max_rss_kb'])
print(json.dumps(d['command_end'], sort_keys=True))
)";

// Each case overwrites the same r.json and reads it back before the next one starts. The script
// prints nine lines: pid, command, the line with interval and counts, three samples, the array
// lengths, the maxima and the command's end. The command travels as hex, so no quote or newline in
// it can upset the split into lines.
TEST(SavedJson, TheRecordingAsOneObject) {
  NEED_PYTHON();
  TempDir dir;
  struct Case {
    const char* what;
    bool command;
    CommandEnd end;
    // Written as json.dumps prints it with sort_keys: keys in alphabetical order, so "exit_status"
    // stands before "how" and "how" before "signal", whatever order the file has.
    const char* end_json;
  } cases[] = {
      {"a pid", false, {}, "null"},
      {"a command that exited", true, {CommandEnd::Exited, 3}, R"({"exit_status": 3, "how": "exited"})"},
      {"a command killed", true, {CommandEnd::Signalled, 9}, R"({"how": "signalled", "signal": 9})"},
      {"a command still running", true, {CommandEnd::StillRunning, 0}, R"({"how": "still_running"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recording recording = small_recording();
    // The count cuts off the later entries, so the maxima must come from the first three samples:
    // 24.5 and 5400, not the 36.8 and 6400 of the fourth.
    recording.point_count = 3;
    recording.sample_count = 3;
    if (c.command) recording.command = "make -j4";
    recording.end = c.end;
    saved(recording, write_saved_json, dir.file("r.json"));
    ProgramRun read = run_python(json_script, {dir.file("r.json")});
    ASSERT_EQ(read.exit_code, 0) << read.err;
    // The line "3 3 3 3 3" is needed because Python's zip stops at the shortest array: one array
    // with an entry too many would leave the three sample lines unchanged and show only in the
    // lengths.
    EXPECT_EQ(lines_of(read.out),
              (std::vector<std::string>{
                  "4242",
                  c.command ? hex_of("make -j4") : "null",
                  "0.5 2024-05-01T12:00:05Z 3 3",
                  "1 0.0 null 3400 1",
                  "2 0.5 12.3 4400 2",
                  "3 1.001 24.5 5400 3",
                  "3 3 3 3 3",
                  "24.5 5400",
                  c.end_json,
              }));
  }
}

// Builds one table entry per call. The two sizes are neighbours of the same type, as are the two
// times, so swapped arguments compile without a warning: the peak of the name comes before its
// largest process, first seen before last seen.
NameUsage name_usage(std::string name, int processes, double cpu, long peak_kb, long largest_kb,
                     double first_s, double last_s) {
  NameUsage usage;
  usage.name = std::move(name);
  usage.processes = processes;
  usage.cpu_seconds = cpu;
  usage.peak_rss_kb = peak_kb;
  usage.largest_rss_kb = largest_kb;
  usage.first_seen_s = first_s;
  usage.last_seen_s = last_s;
  return usage;
}

// The first CPU figure, then each entry of "processes" on a line, in the file's order, and how
// many there are; read strictly.
const char json_processes_script[] = R"(
import json, sys
def refuse(constant):
    raise ValueError('not JSON: ' + constant)
with open(sys.argv[1], encoding='utf-8') as f:
    d = json.load(f, parse_constant=refuse)
print(json.dumps(d['samples']['cpu_percent'][0]))
for p in d['processes']:
    print(p['name'].encode('utf-8').hex(), p['count'], repr(p['cpu_seconds']),
          repr(p['cpu_share_percent']), p['peak_rss_kb'], p['largest_rss_kb'],
          repr(p['first_seen_s']), repr(p['last_seen_s']))
print(len(d['processes']))
)";

// Checks order, shares and rounding together. The four CPU times of the tree add up to 10 s, so
// cc1plus with 9.49 s has 94.9 %, make with 0.5 s has 5.0 % and sh with 0.01 s has 0.1 %. The lone
// sleep used no CPU time, so its total is zero and its share must be 0.0, not the NaN of 0 / 0,
// which the script refuses. The time 1.5004 comes back as 1.5.
TEST(SavedJson, ProcessesHoldEachNamesFiguresMostCpuFirst) {
  NEED_PYTHON();
  TempDir dir;
  struct Case {
    const char* what;
    bool command;
    std::vector<NameUsage> names;  // in the order first seen
    std::vector<std::string> expected;
  } cases[] = {
      {"a tree",
       true,
       {name_usage("sh", 2, 0.01, 1800, 900, 0, 2.0),
        name_usage("make", 1, 0.5, 9000, 9000, 0.5, 2.0),
        name_usage("cc1plus", 3, 9.49, 600000, 250000, 0.5, 1.5004),
        name_usage("bad\xFF \"q\"", 1, 0, 10, 10, 1.0, 1.0)},
       {"null",
        hex_of("cc1plus") + " 3 9.49 94.9 600000 250000 0.5 1.5",
        hex_of("make") + " 1 0.5 5.0 9000 9000 0.5 2.0",
        hex_of("sh") + " 2 0.01 0.1 1800 900 0.0 2.0",
        hex_of("bad" + std::string(utf8_replacement) + " \"q\"") + " 1 0.0 0.0 10 10 1.0 1.0",
        "4"}},
      {"a pid", false, {name_usage("sleep", 1, 0, 1832, 1832, 0, 2.0)},
       {"null", hex_of("sleep") + " 1 0.0 0.0 1832 1832 0.0 2.0", "1"}},
      {"no names", true, {}, {"null", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recording recording = small_recording();
    if (c.command) recording.command = "make -j3";
    // Given in the order first seen, sh before make before cc1plus; the expected lines have them
    // by falling CPU time, so the sorting is left to the writer.
    recording.names = c.names;
    saved(recording, write_saved_json, dir.file("names.json"));
    ProgramRun read = run_python(json_processes_script, {dir.file("names.json")});
    ASSERT_EQ(read.exit_code, 0) << read.err;
    EXPECT_EQ(lines_of(read.out), c.expected);
  }
}

// The command of each file, read strictly as UTF-8 JSON.
const char json_commands_script[] = R"(
import json, sys
for name in sys.argv[1:]:
    with open(name, encoding='utf-8') as f:
        print(json.load(f)['command'].encode('utf-8').hex())
)";

// Bytes that are not well-formed UTF-8 are replaced one for one, not once per broken sequence: the
// surrogate's three bytes give three replacement characters, and the four bytes beyond U+10FFFF
// give four. Everything else must come back unchanged, control characters included.
TEST(SavedJson, AnyCommandTextGivesValidJson) {
  NEED_PYTHON();
  TempDir dir;
  std::string every_control;
  // Starts at 1 because NUL has a case of its own below, built with an explicit length of 8: three
  // letters, the NUL and four letters. Without the length the string would end at "nul".
  for (int c = 1; c < 0x20; ++c) every_control += static_cast<char>(c);
  every_control += '\x7f';
  const std::string fffd = utf8_replacement;
  struct Case {
    std::string command;
    std::string decoded;  // what a JSON reader must get back
  } cases[] = {
      {"", ""},
      {"echo \"quoted\" 'single'", "echo \"quoted\" 'single'"},
      {"printf '\\\\n' \\\"", "printf '\\\\n' \\\""},
      {every_control, every_control},
      {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"lone \xFF and \x80", "lone " + fffd + " and " + fffd},
      {"overlong \xC0\xAF", "overlong " + fffd + fffd},
      {"surrogate \xED\xA0\x80", "surrogate " + fffd + fffd + fffd},
      {"beyond \xF4\x90\x80\x80", "beyond " + fffd + fffd + fffd + fffd},
      {"cut \xE2\x82", "cut " + fffd + fffd},
      {"cut at the end \xF0\x9F\x98", "cut at the end " + fffd + fffd + fffd},
      {"</script><!-- \\u0000", "</script><!-- \\u0000"},
  };
  // One file per case, all read by one python.
  std::vector<std::string> files;
  for (const Case& c : cases) {
    Recording recording = small_recording();
    recording.command = c.command;
    recording.end = {CommandEnd::Exited, 0};
    // The number is the count of files so far, which gives every case its own name. They must
    // differ, since nothing is read until all of them are written.
    files.push_back(dir.file("hostile" + std::to_string(files.size()) + ".json"));
    saved(recording, write_saved_json, files.back());
  }
  ProgramRun read = run_python(json_commands_script, files);
  ASSERT_EQ(read.exit_code, 0) << read.err;
  std::vector<std::string> lines = lines_of(read.out);
  // Stops the test before the loop indexes cases by line number. The script prints one line per
  // file in argument order, and the empty command still counts as a line, an empty one.
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(hex_of(cases[i].command));
    EXPECT_EQ(lines[i], hex_of(cases[i].decoded));
  }
}

// JSON has no way to write NaN or an infinity, and the script's refuse() raises on the words
// Python would otherwise accept, so a single one left in the file ends in a non-zero exit code.
TEST(SavedJson, FiguresThatAreNoNumbersBecomeZero) {
  NEED_PYTHON();
  TempDir dir;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Samples count from 0 here and from 1 in the file: the NaN at index 1 is looked for in sample
  // 2, the infinity at index 2 in sample 3.
  Recording recording = recording_of(3, [&](int i) {
    return SampleFigures{i == 1 ? nan : i == 2 ? inf : 1.0, 100};
  });
  recording.elapsed_s[2] = -inf;
  recording.interval = nan;
  saved(recording, write_saved_json, dir.file("odd.json"));
  ProgramRun read = run_python(json_script, {dir.file("odd.json")});
  ASSERT_EQ(read.exit_code, 0) << read.err;
  std::vector<std::string> lines = lines_of(read.out);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[2], "0 2024-05-01T12:00:05Z 0 3");  // a fixture of points, no samples taken
  EXPECT_EQ(lines[4], "2 0.5 0.0 100 2");
  EXPECT_EQ(lines[5], "3 0.0 0.0 100 3");
  // The first sample's 1.0 is no measurement, so no maximum either.
  EXPECT_EQ(lines[7], "0.0 100");
}

// The accepted rows sit on the edges of each length: U+007F and U+0080, U+07FF and U+0800, U+FFFF
// and U+10000, and U+10FFFF as the last. Several refused rows lie one step outside, such as E0 9F
// BF just below E0 A0 80, so a bound that is off by one shows up.
TEST(Utf8Sequence, LengthOfEachWellFormedSequenceAndZeroOtherwise) {
  struct Case {
    std::string bytes;
    size_t length;
    char32_t code_point;
  } cases[] = {
      {"A", 1, 'A'},
      {"\x7F", 1, 0x7F},
      {"\xC2\x80", 2, 0x80},
      {"\xDF\xBF", 2, 0x7FF},
      {"\xE0\xA0\x80", 3, 0x800},
      {"\xEF\xBF\xBF", 3, 0xFFFF},
      {"\xF0\x90\x80\x80", 4, 0x10000},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"\x80", 0, 0},              // continuation byte alone
      {"\xC1\xBF", 0, 0},          // overlong two bytes
      {"\xE0\x9F\xBF", 0, 0},      // overlong three bytes
      {"\xF0\x8F\xBF\xBF", 0, 0},  // overlong four bytes
      {"\xED\xBF\xBF", 0, 0},      // surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // beyond U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0},
      {"\xE2\x82", 0, 0},  // cut short
      {"\xE2\x28\xA1", 0, 0},
      {"\xFF", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hex_of(c.bytes));
    char32_t code_point = 0;
    EXPECT_EQ(utf8_sequence_at(c.bytes, 0, code_point), c.length);
    // The zeros in the refused rows only fill the table; what code_point holds after a length of 0
    // is not tested.
    if (c.length > 0) {
      EXPECT_EQ(code_point, c.code_point);
    }
  }
}

// The expected steps are the smallest 1, 2 or 5 times a power of ten that covers the maximum in
// five steps, and the end is the first multiple that reaches it. For 61, a fifth is 12.2, so the
// step is 20 and four steps end at 80. A maximum of zero, below zero or NaN gets the axis of 1, so
// there is never a step of zero.
TEST(AxisTicks, RoundStepsAndAnEndAtOrAboveTheMaximum) {
  struct Case {
    double maximum;
    double step;
    double end;
    int decimals;
  } cases[] = {
      {100, 20, 100, 0},  {90, 20, 100, 0},    {61, 20, 80, 0},      {0, 0.2, 1, 1},
      {-3, 0.2, 1, 1},    {1, 0.2, 1, 1},      {0.3, 0.1, 0.3, 1},   {0.07, 0.02, 0.08, 2},
      {250, 50, 250, 0},  {3.3e6, 1e6, 4e6, 0}, {std::nan(""), 0.2, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maximum);
    AxisTicks ticks = ticks_up_to(c.maximum, 5);
    EXPECT_DOUBLE_EQ(ticks.step, c.step);
    // Compared with a tolerance since a multiple of a decimal step need not be the nearest double:
    // 3 * 0.1 is not exactly 0.3.
    EXPECT_NEAR(ticks.end, c.end, 1e-9);
    EXPECT_EQ(ticks.decimals, c.decimals);
  }
}

// What an SVG holds, as xml.etree reads it: the title, whether anything refers outside the
// file or runs code, the viewBox, and per polyline its colour, point count and lowest y; six
// lines per file.
const char svg_script[] = R"(
import sys, xml.etree.ElementTree as ET
ns = '{http://www.w3.org/2000/svg}'
for name in sys.argv[1:]:
    root = ET.parse(name).getroot()
    print(root.tag == ns + 'svg', root.get('viewBox'))
    print(root.find(ns + 'title').text.encode('utf-8').hex())
    print(root.findall('.//' + ns + 'text')[0].text.encode('utf-8').hex())
    outside = [e.tag for e in root.iter() if e.tag in (ns + 'script', ns + 'image', ns + 'a',
               ns + 'foreignObject', ns + 'style') or any('href' in k for k in e.attrib)]
    print('outside:', *outside)
    for line in root.iter(ns + 'polyline'):
        points = [tuple(map(float, p.split(','))) for p in line.get('points').split()]
        print(line.get('stroke'), len(points), min(y for x, y in points))
)";

// XML 1.0 cannot hold most control characters even when escaped, nor U+FFFE although its UTF-8 is
// well formed, so both must turn into replacement characters. Tab and newline are shown as blanks.
// Markup in the command must come back as plain text, "&amp;" included, which a writer that forgot
// to escape the ampersand would turn into "&".
TEST(SavedSvg, XmlForAnyCommandTextAndNothingFromOutside) {
  NEED_PYTHON();
  TempDir dir;
  const std::string fffd = utf8_replacement;
  struct Case {
    std::string command;
    std::string shown;  // the first text element: the heading's first line
    // Decides the expected height. The 200 letters would fill four lines of 64, yet the height
    // expected is that of three, so a long command cannot push the plots down without limit.
    int heading_lines = 1;
  } cases[] = {
      {"make -j4 && echo \"<done>\" 'x'", "make -j4 && echo \"<done>\" 'x'"},
      {"tab\there\nline\x01\x1F end", "tab here line" + fffd + fffd + " end"},
      {"bad \xFF\xC0\xAF utf", "bad " + fffd + fffd + fffd + " utf"},
      {"\xEF\xBF\xBE not a character", fffd + " not a character"},
      {"]]> &amp; <![CDATA[", "]]> &amp; <![CDATA["},
      {std::string(200, 'x'), std::string(64, 'x'), 3},
  };
  std::vector<std::string> files;
  for (const Case& c : cases) {
    Recording recording = small_recording();
    recording.command = c.command;
    recording.end = {CommandEnd::Exited, 0};
    files.push_back(dir.file("plot" + std::to_string(files.size()) + ".svg"));
    saved(recording, write_saved_svg, files.back());
  }
  ProgramRun read = run_python(svg_script, files);
  ASSERT_EQ(read.exit_code, 0) << read.err;
  std::vector<std::string> lines = lines_of(read.out);
  // Six lines a file holds only if each has exactly two polylines; with one more or fewer, 6 * i
  // would point into another file's lines.
  ASSERT_EQ(lines.size(), 6 * std::size(cases)) << read.out;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(hex_of(cases[i].command));
    // Points into lines, which must not change while it is in use.
    const std::string* file = &lines[6 * i];
    EXPECT_EQ(file[0], "True 0 0 800 " + std::to_string(plot_layout(cases[i].heading_lines,
                                                                       false).height));
    EXPECT_NE(file[1].find(hex_of("2024-05-01 12:00:05 UTC")), std::string::npos);
    EXPECT_EQ(file[2], hex_of(cases[i].shown));
    EXPECT_EQ(file[3], "outside:");
  }
}

// A single sample out of 100000 must survive the thinning. Plain skipping or averaging would lose
// the spike, while keeping the lowest and highest value of each pixel column keeps it and still
// bounds the size of the file.
TEST(SavedSvg, ManySamplesThinToEachPixelColumnsExtremes) {
  NEED_PYTHON();
  TempDir dir;
  const int n = 100000;
  const int spike = 73313;
  Recording recording = recording_of(n, [&](int i) {
    return SampleFigures{i == spike ? 387.0 : 40.0 + (i % 10), 20480L + i % 1000};
  });
  const std::string svg = saved(recording, write_saved_svg, dir.file("long.svg"));
  EXPECT_LT(svg.size(), 200u * 1024);
  ProgramRun read = run_python(svg_script, {dir.file("long.svg")});
  ASSERT_EQ(read.exit_code, 0) << read.err;
  std::vector<std::string> lines = lines_of(read.out);
  ASSERT_EQ(lines.size(), 6u) << read.out;
  // If the layout is returned by value, binding the reference to its member keeps the whole
  // temporary alive to the end of the test.
  const PlotArea& cpu = plot_layout(1, false).cpu;
  // Both edge columns hold points, hence the one added to the width.
  const int columns = static_cast<int>(cpu.right - cpu.left) + 1;
  // The CPU curve reaches the spike: its lowest y is the spike's height on the axis.
  char colour[16];
  int points = 0;
  double lowest = 0;
  ASSERT_EQ(std::sscanf(lines[4].c_str(), "%15s %d %lf", colour, &points, &lowest), 3);
  EXPECT_LE(points, 2 * columns);
  // More points than columns shows that both extremes are kept, not one value per column.
  EXPECT_GT(points, columns);
  // A fifth of 387 is 77.4, so the step is 100 and the axis ends at 400: the spike stands at 387 /
  // 400, or 96.75 % of the plot's height.
  const AxisTicks ticks = ticks_up_to(387.0, 5);
  // In SVG y grows downwards, so the curve's highest point is its smallest y, counted up from the
  // bottom edge. The tolerance leaves room for rounding in the written coordinates.
  EXPECT_NEAR(lowest, cpu.bottom - 387.0 / ticks.end * (cpu.bottom - cpu.top), 0.11);
  ASSERT_EQ(std::sscanf(lines[5].c_str(), "%15s %d %lf", colour, &points, &lowest), 3);
  EXPECT_LE(points, 2 * columns);
}

}  // namespace
