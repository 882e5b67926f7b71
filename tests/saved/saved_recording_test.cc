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
#include "tests/frame/png_decode.h"
#include "tests/support/external_tools.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"

namespace {

// A recording of `n` samples 0.5 s apart, with the figures `figure` gives for each.
struct SampleFigures {
  double cpu;
  long rss_kb;
};

template <typename Figures>
Recording recording_of(int n, const Figures& figures) {
  Recording recording;
  recording.pid = 4242;
  recording.interval = 0.5;
  recording.started = {1714564805, 250000000};  // 2024-05-01 12:00:05.25 UTC
  for (int i = 0; i < n; ++i) {
    const SampleFigures f = figures(i);
    recording.cpu.push_back(f.cpu);
    recording.rss_kb.push_back(f.rss_kb);
    recording.rss_mb.push_back(f.rss_kb / 1024.0);
    recording.elapsed_s.push_back(i * 0.5 + (i % 3) * 0.0004);
    recording.processes.push_back(1 + i % 4);
  }
  recording.taken = n;
  return recording;
}

Recording small_recording() {
  return recording_of(5, [](int i) {
    return SampleFigures{i == 0 ? 0.0 : 12.25 * i + 0.04, 3400 + 1000L * i};
  });
}

std::string saved(const Recording& recording, void (*write)(const Recording&, FILE*),
                  const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return "";
  write(recording, file);
  std::fclose(file);
  return read_whole_file(path);
}

#define NEED_PYTHON()                                                           \
  do {                                                                          \
    if (find_tool("python3").empty()) GTEST_SKIP() << "python3 is not installed"; \
  } while (0)

// Every row the csv module reads, its fields as the module gives them, joined by '|'.
const char csv_script[] = R"(
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    for row in csv.reader(f):
        print('|'.join(row))
)";

TEST(SavedCsv, HeaderAndOneRowPerSampleTaken) {
  NEED_PYTHON();
  TempDir dir;
  Recording recording = small_recording();
  recording.taken = 4;  // the fifth entry was reserved, never taken
  saved(recording, write_saved_csv, dir.file("r.csv"));
  ProgramRun read = run_python(csv_script, {dir.file("r.csv")});
  ASSERT_EQ(read.exit_code, 0) << read.err;
  EXPECT_EQ(lines_of(read.out), (std::vector<std::string>{
                                    "sample|elapsed_s|cpu_percent|rss_kb|processes",
                                    "1|0.000|0.0|3400|1",
                                    "2|0.500|12.3|4400|2",
                                    "3|1.001|24.5|5400|3",
                                    "4|1.500|36.8|6400|4",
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
print(repr(d['interval']), d['started'], d['sample_count'])
s = d['samples']
for row in zip(s['sample'], s['elapsed_s'], s['cpu_percent'], s['rss_kb'], s['processes']):
    print(*row)
print(*[len(s[k]) for k in ('sample', 'elapsed_s', 'cpu_percent', 'rss_kb', 'processes')])
print(d['max_cpu_percent'], d['max_rss_kb'])
print(json.dumps(d['command_end'], sort_keys=True))
)";

std::string hex_of(const std::string& bytes) {
  std::string hex;
  char two[3];
  for (unsigned char c : bytes) {
    std::snprintf(two, sizeof two, "%02x", c);
    hex += two;
  }
  return hex;
}

TEST(SavedJson, TheRecordingAsOneObject) {
  NEED_PYTHON();
  TempDir dir;
  struct Case {
    const char* what;
    bool command;
    CommandEnd end;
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
    recording.taken = 3;
    if (c.command) recording.command = "make -j4";
    recording.end = c.end;
    saved(recording, write_saved_json, dir.file("r.json"));
    ProgramRun read = run_python(json_script, {dir.file("r.json")});
    ASSERT_EQ(read.exit_code, 0) << read.err;
    EXPECT_EQ(lines_of(read.out),
              (std::vector<std::string>{
                  "4242",
                  c.command ? hex_of("make -j4") : "null",
                  "0.5 2024-05-01T12:00:05Z 3",
                  "1 0.0 0.0 3400 1",
                  "2 0.5 12.3 4400 2",
                  "3 1.001 24.5 5400 3",
                  "3 3 3 3 3",
                  "24.5 5400",
                  c.end_json,
              }));
  }
}

// The command of each file, read strictly as UTF-8 JSON.
const char json_commands_script[] = R"(
import json, sys
for name in sys.argv[1:]:
    with open(name, encoding='utf-8') as f:
        print(json.load(f)['command'].encode('utf-8').hex())
)";

TEST(SavedJson, AnyCommandTextGivesValidJson) {
  NEED_PYTHON();
  TempDir dir;
  std::string every_control;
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
    files.push_back(dir.file("hostile" + std::to_string(files.size()) + ".json"));
    saved(recording, write_saved_json, files.back());
  }
  ProgramRun read = run_python(json_commands_script, files);
  ASSERT_EQ(read.exit_code, 0) << read.err;
  std::vector<std::string> lines = lines_of(read.out);
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(hex_of(cases[i].command));
    EXPECT_EQ(lines[i], hex_of(cases[i].decoded));
  }
}

TEST(SavedJson, FiguresThatAreNoNumbersBecomeZero) {
  NEED_PYTHON();
  TempDir dir;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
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
  EXPECT_EQ(lines[2], "0 2024-05-01T12:00:05Z 3");
  EXPECT_EQ(lines[4], "2 0.5 0.0 100 2");
  EXPECT_EQ(lines[5], "3 0.0 0.0 100 3");
  EXPECT_EQ(lines[7], "1.0 100");
}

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
    if (c.length > 0) {
      EXPECT_EQ(code_point, c.code_point);
    }
  }
}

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

TEST(SavedSvg, XmlForAnyCommandTextAndNothingFromOutside) {
  NEED_PYTHON();
  TempDir dir;
  const std::string fffd = utf8_replacement;
  struct Case {
    std::string command;
    std::string shown;  // the first text element: the heading
  } cases[] = {
      {"make -j4 && echo \"<done>\" 'x'", "make -j4 && echo \"<done>\" 'x'"},
      {"tab\there\nline\x01\x1F end", "tab here line" + fffd + fffd + " end"},
      {"bad \xFF\xC0\xAF utf", "bad " + fffd + fffd + fffd + " utf"},
      {"\xEF\xBF\xBE not a character", fffd + " not a character"},
      {"]]> &amp; <![CDATA[", "]]> &amp; <![CDATA["},
      {std::string(200, 'x'), std::string(64, 'x') + "\xE2\x80\xA6"},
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
  ASSERT_EQ(lines.size(), 6 * std::size(cases)) << read.out;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(hex_of(cases[i].command));
    const std::string* file = &lines[6 * i];
    EXPECT_EQ(file[0], "True 0 0 800 572");
    EXPECT_NE(file[1].find(hex_of("2024-05-01 12:00:05 UTC")), std::string::npos);
    EXPECT_EQ(file[2], hex_of(cases[i].shown));
    EXPECT_EQ(file[3], "outside:");
  }
}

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
  const PlotArea& cpu = svg_cpu_area;
  const int columns = static_cast<int>(cpu.right - cpu.left) + 1;
  // The CPU curve reaches the spike: its lowest y is the spike's height on the axis.
  char colour[16];
  int points = 0;
  double lowest = 0;
  ASSERT_EQ(std::sscanf(lines[4].c_str(), "%15s %d %lf", colour, &points, &lowest), 3);
  EXPECT_LE(points, 2 * columns);
  EXPECT_GT(points, columns);
  const AxisTicks ticks = ticks_up_to(387.0, 5);
  EXPECT_NEAR(lowest, cpu.bottom - 387.0 / ticks.end * (cpu.bottom - cpu.top), 0.11);
  ASSERT_EQ(std::sscanf(lines[5].c_str(), "%15s %d %lf", colour, &points, &lowest), 3);
  EXPECT_LE(points, 2 * columns);
}

// A rendering of the plot, its pixels looked up in the viewBox's units.
struct Rendering {
  DecodedPng png;
  PaletteColour at(double x, double y) const {
    const size_t i = (static_cast<size_t>(y) * png.width + static_cast<size_t>(x)) * 3;
    return {png.rgb[i], png.rgb[i + 1], png.rgb[i + 2]};
  }
  // Whether a pixel within `radius` of (x, y) is close to `colour`.
  bool near(double x, double y, PaletteColour colour, int radius = 2) const {
    for (int dy = -radius; dy <= radius; ++dy)
      for (int dx = -radius; dx <= radius; ++dx) {
        PaletteColour p = at(x + dx, y + dy);
        if (std::abs(p.red - colour.red) + std::abs(p.green - colour.green) +
                std::abs(p.blue - colour.blue) <=
            30)
          return true;
      }
    return false;
  }
};

std::string colour_text(PaletteColour c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.red, c.green, c.blue);
  return text;
}

TEST(SavedSvg, RenderedCurvesLieWhereTheirFiguresAre) {
  const std::string rsvg = find_tool("rsvg-convert");
  if (rsvg.empty()) GTEST_SKIP() << "rsvg-convert is not installed (Debian: librsvg2-bin)";
  TempDir dir;
  // CPU climbs from 0 to 100 %, RSS from 10 to 80 MB, over 10 samples 0.5 s apart: both axes
  // end at their maxima (100 and 80), the time axis at 4.5 s.
  Recording recording = recording_of(10, [](int i) {
    return SampleFigures{100.0 * i / 9, 10240 + 71680L * i / 9};
  });
  for (int i = 0; i < 10; ++i) recording.elapsed_s[i] = i * 0.5;
  struct Case {
    const char* theme;
    PaletteColour background;
    PaletteColour cpu;
    PaletteColour rss;
  } cases[] = {
      {nullptr, {0xFF, 0xFF, 0xFF}, {0x1F, 0x77, 0xB4}, {0xD9, 0x5F, 0x02}},
      {"nord", {0x2E, 0x34, 0x40}, {0x88, 0xC0, 0xD0}, {0xD0, 0x87, 0x70}},
      {"solarized-light", {0xFD, 0xF6, 0xE3}, {0x26, 0x8B, 0xD2}, {0xCB, 0x4B, 0x16}},
  };
  const Theme* saved_theme = active_theme;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theme ? c.theme : "no theme");
    active_theme = c.theme ? find_theme(c.theme) : nullptr;
    saved(recording, write_saved_svg, dir.file("plot.svg"));
    active_theme = saved_theme;
    ProgramRun render = run_program(rsvg, {dir.file("plot.svg"), "-o", dir.file("plot.png")});
    ASSERT_EQ(render.exit_code, 0) << render.err;
    Rendering picture{decode_png_file(dir.file("plot.png"))};
    ASSERT_TRUE(picture.png.ok) << picture.png.error;
    ASSERT_EQ(picture.png.width, svg_plot_width);
    ASSERT_EQ(picture.png.height, svg_plot_height);
    EXPECT_EQ(colour_text(picture.at(2, 2)), colour_text(c.background));

    // Halfway between samples, on each line; and nowhere near where the other series would be.
    for (double t : {0.75, 2.25, 3.75}) {
      SCOPED_TRACE(t);
      const double share = t / 4.5;
      const double x = svg_cpu_area.left + share * (svg_cpu_area.right - svg_cpu_area.left);
      const double cpu_y = svg_cpu_area.bottom - share * (svg_cpu_area.bottom - svg_cpu_area.top);
      const double rss_share = (10 + 70 * share) / 80;
      const double rss_y = svg_rss_area.bottom - rss_share * (svg_rss_area.bottom - svg_rss_area.top);
      EXPECT_TRUE(picture.near(x, cpu_y, c.cpu)) << colour_text(picture.at(x, cpu_y));
      EXPECT_TRUE(picture.near(x, rss_y, c.rss)) << colour_text(picture.at(x, rss_y));
      EXPECT_FALSE(picture.near(x, cpu_y, c.rss));
      EXPECT_FALSE(picture.near(x, rss_y, c.cpu));
      // Well above each line the chart is bare.
      const double above = (svg_cpu_area.top + cpu_y) / 2 - 3;
      EXPECT_FALSE(picture.near(x, above, c.cpu, 1)) << colour_text(picture.at(x, above));
    }
  }
}

}  // namespace
