// What the saved plot holds, read back by python3's xml module: the heading, the time axis, the
// curves' points, the stacked CPU of a tree and its legend; and the pieces it is laid out with.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "frame/themes.h"
#include "saved/saved_recording.h"
#include "saved/svg_colours.h"
#include "saved/svg_plot_layout.h"
#include "saved/svg_text.h"
#include "tests/saved/test_recordings.h"
#include "tests/support/external_tools.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"

namespace {

TEST(TimeAxis, EndsOnATickAtOrAfterTheLastSampleAndReadsAsAClockPast100Seconds) {
  struct Case {
    double last;
    double interval;
    TimeAxis::Style style;
    double step;
    double end;
    int decimals;
    std::vector<std::pair<double, std::string>> labels;
  } cases[] = {
      // The decimals come from the ticks' step, not from the interval.
      {4.5, 0.5, TimeAxis::Seconds, 1, 5, 0, {{0, "0"}, {2.25, "2"}, {5, "5"}}},
      {3.8, 0.1, TimeAxis::Seconds, 0.5, 4, 1, {{2.2, "2.2"}}},
      {0.2, 0.05, TimeAxis::Seconds, 0.05, 0.2, 2, {{0.15, "0.15"}}},
      {0.3, 0.0001, TimeAxis::Seconds, 0.05, 0.3, 2, {{0.1234, "0.12"}}},
      {0, 0.5, TimeAxis::Seconds, 0.1, 0.5, 1, {}},  // one sample: one interval
      {std::nan(""), 2, TimeAxis::Seconds, 0.5, 2, 1, {}},
      {37.3, 1, TimeAxis::Seconds, 5, 40, 0, {{37.3, "37"}}},
      // The grid's last sample a little late: the tick it was meant for ends the axis.
      {2.5004, 0.1, TimeAxis::Seconds, 0.5, 2.5, 1, {{2.5004, "2.5"}}},
      {2.506, 0.1, TimeAxis::Seconds, 0.5, 3, 1, {}},
      {100, 0.5, TimeAxis::Seconds, 20, 100, 0, {{100, "100"}}},
      {100.2, 0.5, TimeAxis::MinutesSeconds, 15, 105, 0, {{105, "1:45"}, {65.4, "1:05"}}},
      {599.5, 0.5, TimeAxis::MinutesSeconds, 120, 600, 0, {{600, "10:00"}, {59.6, "1:00"}}},
      {3599,
       1,
       TimeAxis::HoursMinutesSeconds,
       600,
       3600,
       0,
       {{3600, "1:00:00"}, {3725, "1:02:05"}}},
      {50000, 0.5, TimeAxis::HoursMinutesSeconds, 7200, 50400, 0, {{50400, "14:00:00"}}},
      {1e7, 1, TimeAxis::HoursMinutesSeconds, 20 * 86400, 6 * 20 * 86400, 0, {{86400, "24:00:00"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    const TimeAxis axis = time_axis_for(c.last, c.interval);
    EXPECT_EQ(axis.style, c.style);
    EXPECT_NEAR(axis.step_s, c.step, 1e-9);
    EXPECT_NEAR(axis.end_s, c.end, 1e-9);
    if (std::isfinite(c.last)) {
      EXPECT_GE(axis.end_s, c.last - axis.step_s / 200);
    }
    // The end is a tick.
    EXPECT_NEAR(axis.end_s / axis.step_s, std::round(axis.end_s / axis.step_s), 1e-9);
    if (axis.style == TimeAxis::Seconds) {
      EXPECT_EQ(axis.decimals, c.decimals);
    }
    for (const auto& [seconds, text] : c.labels) EXPECT_EQ(time_label(axis, seconds), text);
  }
  EXPECT_STREQ(time_axis_unit(time_axis_for(4.5, 0.5)), "s");
  EXPECT_STREQ(time_axis_unit(time_axis_for(130, 0.5)), "m:ss");
  EXPECT_STREQ(time_axis_unit(time_axis_for(3601, 0.5)), "h:mm:ss");
}

// Widths count characters, not bytes: the last word of the accented case has 6 characters in 8
// bytes and fits a line of 6. Blanks at a break are dropped, two in a row as well. The ellipsis
// takes one place of the last line, so "abcdefghijkl" in two lines of 4 ends in "efg" and the
// ellipsis, and the cut may fall inside a word.
TEST(WrappedLines, BreaksAfterBlanksAndCutsOnlyPastTheLastLine) {
  const std::string e = "\xE2\x80\xA6";
  struct Case {
    std::string text;
    size_t per_line;
    size_t lines;
    // The literals with accents are split before an "e" because it is a hex digit, which the
    // compiler would otherwise read as part of the "\xA9" escape.
    std::vector<std::string> expected;
  } cases[] = {
      {"make -j4", 10, 2, {"make -j4"}},
      {"", 10, 2, {}},
      {"aaa bbb ccc", 7, 2, {"aaa bbb", "ccc"}},
      {"aaa bbb ccc", 8, 2, {"aaa bbb", "ccc"}},
      {"aaa  bbbbbbb", 7, 2, {"aaa", "bbbbbbb"}},
      {"abcdefghij", 4, 3, {"abcd", "efgh", "ij"}},
      {"abcdefghijkl", 4, 2, {"abcd", "efg" + e}},
      {"caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBB"
       "l\xC3\xA9"
       "e",
       6,
       3,
       {"caf\xC3\xA9", "cr\xC3\xA8me",
        "br\xC3\xBB"
        "l\xC3\xA9"
        "e"}},
      {"one two three four", 9, 1, {"one two " + e}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(wrapped_lines(c.text, c.per_line, c.lines), c.expected);
  }
}

// What is drawn is what was typed: a copy from the drawing carries no character that was not.
TEST(DrawnText, IsTheTextAsTypedEscaped) {
  EXPECT_EQ(drawn_text("ls src/*.cc /* x */", 100), "ls src/*.cc /* x */");
  EXPECT_EQ(xml_text("ls src/*.cc", 100), "ls src/*.cc");
  EXPECT_EQ(drawn_text("a & <b>", 100), "a &amp; &lt;b&gt;");
}

// Thresholds differ by purpose: 90 from the panel, so that a band stands out from the chart's
// face, and 60 between two bands, which may touch in the stack. A new theme in theme_table is
// tested here without further work.
TEST(PlotColours, StackBandsStayApartFromEachOtherAndTheFaceInEveryLook) {
  // The null pointer stands for a plot without a theme, which has colours of its own.
  std::vector<const Theme*> looks = {nullptr};
  for (const Theme& theme : theme_table) looks.push_back(&theme);
  for (const Theme* look : looks) {
    SCOPED_TRACE(look ? look->theme_id : "no theme");
    const PlotColours colours = plot_colours_for(look);
    std::vector<PaletteColour> bands(std::begin(colours.stack), std::end(colours.stack));
    // "other" is drawn in the same stack, so it must keep the same distances as the numbered
    // colours.
    bands.push_back(colours.other);
    for (size_t a = 0; a < bands.size(); ++a) {
      EXPECT_GE(colour_distance(bands[a], colours.panel), 90) << colour_text(bands[a]);
      for (size_t b = a + 1; b < bands.size(); ++b)
        EXPECT_GE(colour_distance(bands[a], bands[b]), 60)
            << colour_text(bands[a]) << " " << colour_text(bands[b]);
    }
  }
}

// Per file, one line per element that draws: the tag, then for text its x, y, fill and text (as
// hex), for polylines and polygons the fill, stroke and points, for circles the radius and
// centre, for rectangles the fill; each attribute as written. "title" first.
const char elements_script[] = R"(
import sys, xml.etree.ElementTree as ET
ns = '{http://www.w3.org/2000/svg}'
root = ET.parse(sys.argv[1]).getroot()
print('svg', root.get('viewBox').replace(' ', ','))
print('title', root.find(ns + 'title').text.encode('utf-8').hex())
for e in root.iter():
    tag = e.tag[len(ns):]
    if tag == 'text':
        print('text', e.get('x'), e.get('y'), e.get('fill'), e.text.encode('utf-8').hex())
    elif tag in ('polyline', 'polygon'):
        print(tag, e.get('fill'), e.get('stroke'), e.get('points'))
    elif tag == 'circle':
        print('circle', e.get('r'), e.get('cx'), e.get('cy'))
    elif tag == 'rect':
        print('rect', e.get('fill'))
)";

// One line of the script's output, split at blanks. The meaning of a field depends on the tag:
// text has x, y, fill and hex text; polylines and polygons have fill, stroke and points; circles
// have radius and centre. An attribute the file lacks arrives as the word None.
struct Element {
  std::string tag;
  std::vector<std::string> fields;
};

// Splits each line by hand because the points of a curve hold blanks themselves: "polyline none
// #fff 1,2 3,4" must give the three fields "none", "#fff" and "1,2 3,4".
std::vector<Element> elements_of(const std::string& file) {
  ProgramRun read = run_python(elements_script, {file});
  // EXPECT, since gtest's ASSERT macros return without a value and can't be used in a function
  // that returns one. After a failure the caller gets what was printed, perhaps nothing, and
  // should check sizes before indexing.
  EXPECT_EQ(read.exit_code, 0) << read.err;
  std::vector<Element> elements;
  for (const std::string& line : lines_of(read.out)) {
    Element element;
    size_t at = 0;
    for (;;) {
      const size_t blank = line.find(' ', at);
      // When no blank is left, npos as the length takes the rest of the line. An empty text ends
      // its line with a blank and so still gets its fourth field, as an empty string.
      const std::string field = line.substr(at, blank == std::string::npos ? blank : blank - at);
      if (element.tag.empty())
        element.tag = field;
      else
        element.fields.push_back(field);
      if (blank == std::string::npos) break;
      at = blank + 1;
      // Points run to the end of the line.
      if ((element.tag == "polyline" || element.tag == "polygon") && element.fields.size() == 2) {
        element.fields.push_back(line.substr(at));
        break;
      }
    }
    elements.push_back(element);
  }
  return elements;
}

// Keeps the document's order, which the tests depend on: in an unstacked plot the first polyline
// is the CPU curve and the second the RSS one.
std::vector<Element> with_tag(const std::vector<Element>& elements, const std::string& tag) {
  std::vector<Element> found;
  for (const Element& e : elements)
    if (e.tag == tag) found.push_back(e);
  return found;
}

// A text element's text, decoded.
std::string text_of(const Element& e) {
  // Valid for "text" elements alone, as other tags have no fourth field. Two hex digits make one
  // byte, so "c3a9" gives the two UTF-8 bytes of an accented e.
  std::string text;
  const std::string& hex = e.fields[3];
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return text;
}

// %n stores how many characters were read and doesn't count as a conversion, so 2 means a full
// pair and used leads to the next one; %lf skips the blank between pairs. Reading stops silently
// at the end or at something that is no pair, so callers compare the number of points.
std::vector<std::pair<double, double>> points_of(const std::string& points) {
  std::vector<std::pair<double, double>> parsed;
  double x = 0;
  double y = 0;
  int used = 0;
  for (const char* at = points.c_str(); std::sscanf(at, "%lf,%lf%n", &x, &y, &used) == 2;
       at += used)
    parsed.push_back({x, y});
  return parsed;
}

// Gives the first match in document order, or nothing. Callers assert that there is one before
// using it, as dereferencing an empty optional is undefined.
std::optional<Element> text_starting(const std::vector<Element>& elements,
                                     const std::string& start) {
  for (const Element& e : with_tag(elements, "text"))
    if (text_of(e).starts_with(start)) return e;
  return std::nullopt;
}

// Where a time belongs on the chart: 0 s is the left edge and end_s the right one. The axis' end
// is the divisor, not the last sample, so a curve may stop short of the right edge.
double x_at(const PlotArea& area, const TimeAxis& time, double seconds) {
  return area.left + seconds / time.end_s * (area.right - area.left);
}

TEST(SavedSvg, TheCpuCurveStartsAtTheSecondSample) {
  NEED_PYTHON();
  TempDir dir;
  Recording recording = small_recording();
  saved(recording, write_saved_svg, dir.file("plot.svg"));
  const std::vector<Element> elements = elements_of(dir.file("plot.svg"));
  const std::vector<Element> lines = with_tag(elements, "polyline");
  ASSERT_EQ(lines.size(), 2u);
  const auto cpu = points_of(lines[0].fields[2]);
  const auto rss = points_of(lines[1].fields[2]);
  ASSERT_EQ(cpu.size(), 4u);
  EXPECT_EQ(rss.size(), 5u);
  const PlotLayout layout = plot_layout(1, false);
  const TimeAxis time = time_axis_for(recording.elapsed_s[4], 0.5);
  EXPECT_NEAR(cpu[0].first, x_at(layout.cpu, time, recording.elapsed_s[1]), 0.06);
  EXPECT_NEAR(rss[0].first, layout.rss.left, 0.06);
  // Dots: four for CPU, five for RSS, and two rings.
  int dots = 0;
  int rings = 0;
  for (const Element& c : with_tag(elements, "circle")) (c.fields[0] == "5" ? rings : dots) += 1;
  EXPECT_EQ(dots, 9);
  EXPECT_EQ(rings, 2);

  // One sample: no CPU curve at all, and the chart says why.
  recording.point_count = 1;
  saved(recording, write_saved_svg, dir.file("one.svg"));
  const std::vector<Element> one = elements_of(dir.file("one.svg"));
  EXPECT_EQ(with_tag(one, "polyline").size(), 1u);
  EXPECT_TRUE(text_starting(one, "no CPU figure from one sample"));
}

// A line drawn exactly on the axis would be hidden by it, so a series of zeros is lifted by 3
// units. The zombie has zeros in both charts and no rings at all; the sleeping process keeps the
// ring of its RSS maximum.
TEST(SavedSvg, ASeriesOfZerosLiesJustAboveItsAxisWithoutARing) {
  NEED_PYTHON();
  TempDir dir;
  struct Case {
    const char* what;
    long rss_kb;
    int rings;  // RSS's, when it is not flat
  } cases[] = {{"a sleeping process", 2048, 1}, {"a zombie", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recording recording = recording_of(6, [&](int) { return SampleFigures{0.0, c.rss_kb}; });
    saved(recording, write_saved_svg, dir.file("flat.svg"));
    const std::vector<Element> elements = elements_of(dir.file("flat.svg"));
    const PlotLayout layout = plot_layout(1, false);
    const std::vector<Element> lines = with_tag(elements, "polyline");
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& [x, y] : points_of(lines[0].fields[2]))
      EXPECT_DOUBLE_EQ(y, layout.cpu.bottom - 3);
    if (c.rss_kb == 0) {
      for (const auto& [x, y] : points_of(lines[1].fields[2]))
        EXPECT_DOUBLE_EQ(y, layout.rss.bottom - 3);
    }
    int rings = 0;
    for (const Element& circle : with_tag(elements, "circle")) rings += circle.fields[0] == "5";
    EXPECT_EQ(rings, c.rings);
    const std::optional<Element> peak = text_starting(elements, "max 0.0 %");
    ASSERT_TRUE(peak);
    // The search above matches a beginning, so the whole text is compared as well: a maximum of
    // zero must not be followed by "at" and a time.
    EXPECT_EQ(text_of(*peak), "max 0.0 %");
  }
}

TEST(SavedSvg, TimeLabelsEndAtOrAfterTheLastSampleInOneForm) {
  NEED_PYTHON();
  TempDir dir;
  struct Case {
    int samples;  // 0.5 s apart
    std::string unit;
    std::vector<std::string> ticks;  // under the RSS chart
    std::string peak_time;           // of the CPU peak at sample 7
  } cases[] = {
      // The peak's time as precise as the axis.
      {10, "s", {"0", "1", "2", "3", "4", "5"}, "4 s"},
      {261, "m:ss", {"0:00", "0:30", "1:00", "1:30", "2:00", "2:30"}, "0:04"},
      // Over in 70 us: long labels, the last one still within the plot.
      {2, "s", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.samples);
    Recording recording = recording_of(c.samples, [](int i) {
      return SampleFigures{i == 7 ? 90.0 : 10.0, 1024L + i};
    });
    for (int i = 0; i < c.samples; ++i) recording.elapsed_s[i] = i * (c.samples > 2 ? 0.5 : 7e-5);
    saved(recording, write_saved_svg, dir.file("time.svg"));
    const std::vector<Element> elements = elements_of(dir.file("time.svg"));
    const PlotLayout layout = plot_layout(1, false);
    std::vector<std::string> ticks;
    for (const Element& e : with_tag(elements, "text")) {
      if (std::stod(e.fields[1]) != layout.rss.bottom + 16) continue;
      ticks.push_back(text_of(e));
      // Inside the plot's right edge with a few pixels to spare: renderers' fonts run wider.
      EXPECT_LE(std::stod(e.fields[0]) + estimated_text_width(text_of(e), 11) / 2, 796)
          << text_of(e);
    }
    if (c.ticks.empty()) continue;
    EXPECT_EQ(ticks, c.ticks);
    // The last tick is the axis' right end.
    const TimeAxis time = time_axis_for(recording.elapsed_s[c.samples - 1], 0.5);
    EXPECT_EQ(time_label(time, time.end_s), c.ticks.back());
    const std::optional<Element> unit = text_starting(elements, "elapsed time (");
    ASSERT_TRUE(unit);
    EXPECT_EQ(text_of(*unit), "elapsed time (" + c.unit + ")");
    const std::optional<Element> peak = text_starting(elements, "max 90.0 % at ");
    ASSERT_TRUE(peak);
    EXPECT_EQ(text_of(*peak), "max 90.0 % at " + c.peak_time);
  }
}

TEST(SavedSvg, HeadingNamesTheProcessOrWrapsTheCommand) {
  NEED_PYTHON();
  TempDir dir;
  const std::string dot = " \xC2\xB7 ";
  const std::string long_command =
      "ls recorder/*.cc | xargs -P 4 -I SOURCE c++ -std=c++20 -O2 -I. -c SOURCE -o /dev/null "
      "&& echo done";
  struct Case {
    const char* what;
    std::optional<std::string> command;
    std::vector<std::string> names;
    std::vector<std::string> heading;  // as drawn
    std::string title;                 // the file's title, before the date
    std::string details;               // how the line under the heading starts
  } cases[] = {
      {"a pid and its name",
       std::nullopt,
       {"sleep"},
       {"sleep"},
       "sleep (process 4242)",
       "process 4242" + dot + "2024-05-01"},
      {"a pid before its name is known",
       std::nullopt,
       {},
       {"process 4242"},
       "process 4242",
       "2024-05-01"},
      {"a short command",
       "make -j4",
       {"make", "cc1plus"},
       {"make -j4"},
       "make -j4",
       "process 4242" + dot},
      {"a long command",
       long_command,
       {"sh"},
       {"ls recorder/*.cc | xargs -P 4 -I SOURCE c++ -std=c++20 -O2 -I.",
        "-c SOURCE -o /dev/null && echo done"},
       long_command,
       "process 4242" + dot},
      {"a command beyond three lines",
       std::string(70, 'a') + " " + std::string(70, 'b') + " " + std::string(70, 'c'),
       {},
       // A word longer than a line starts a line of its own and is broken at the line's end.
       {std::string(64, 'a'), std::string(6, 'a'), std::string(63, 'b') + "\xE2\x80\xA6"},
       std::string(70, 'a') + " " + std::string(70, 'b') + " " + std::string(70, 'c'),
       "process 4242" + dot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recording recording = small_recording();
    recording.command = c.command;
    for (const std::string& name : c.names) {
      NameUsage usage;
      usage.name = name;
      recording.names.push_back(usage);
    }
    saved(recording, write_saved_svg, dir.file("heading.svg"));
    const std::vector<Element> elements = elements_of(dir.file("heading.svg"));
    const PlotLayout layout = plot_layout(static_cast<int>(c.heading.size()), false);
    EXPECT_EQ(elements[0].fields[0], "0,0,800," + std::to_string(layout.height));
    EXPECT_TRUE(elements[1].fields[0].starts_with(hex_of("sparkrec: " + c.title + ", 2024-05-01")))
        << elements[1].fields[0];
    const std::vector<Element> texts = with_tag(elements, "text");
    ASSERT_GT(texts.size(), c.heading.size());
    for (size_t line = 0; line < c.heading.size(); ++line) {
      EXPECT_EQ(text_of(texts[line]), c.heading[line]);
      EXPECT_DOUBLE_EQ(std::stod(texts[line].fields[1]), layout.heading_y + 22.0 * line);
    }
    const Element& details = texts[c.heading.size()];
    EXPECT_TRUE(text_of(details).starts_with(c.details)) << text_of(details);
    EXPECT_DOUBLE_EQ(std::stod(details.fields[1]), layout.details_y);
  }
}

// A long recording of two names that take turns (and a third too small to see): the bands stand
// at the line's own points, per pixel column its lowest and highest sample, and their top edge is
// the line everywhere; the legend leaves out the name no one could see.
TEST(SavedSvg, BandsOfALongRecordingFollowTheLine) {
  NEED_PYTHON();
  TempDir dir;
  constexpr int n = 3200;
  Recording recording = recording_of(n, [](int i) {
    const double cpu = i == 0 ? 0.0 : (i / 400) % 2 == 0 ? 100.0 + (i % 7) : 30.0 + (i % 5);
    return SampleFigures{cpu, 40960};
  });
  const double interval = 0.003;
  recording.interval = interval;
  recording.cpu_span_s.resize(n);
  for (int i = 0; i < n; ++i) {
    recording.elapsed_s[i] = i * interval;
    recording.cpu_span_s[i] = i == 0 ? 0 : interval;
  }
  recording.command = "make -j2";
  recording.end = {CommandEnd::Exited, 0};
  // 128 buckets over the recording, as a real one ends up: "cc1" in the busy stretches, "make"
  // in the quiet ones, "sh" a trace throughout.
  recording.name_bucket_seconds = n * interval / 128;
  const char* const called[] = {"cc1", "make", "sh"};
  for (int k = 0; k < 3; ++k) {
    NameUsage usage;
    usage.name = called[k];
    usage.processes = 1;
    for (int b = 0; b < 128; ++b) {
      const bool busy = (b * n / 128 / 400) % 2 == 0;
      usage.cpu_percent_by_bucket.push_back(k == 2 ? 0.001f : (busy == (k == 0)) ? 60.0f : 0.0f);
    }
    usage.cpu_seconds = k == 2 ? 0.0001 : 3;
    recording.names.push_back(usage);
  }
  saved(recording, write_saved_svg, dir.file("long.svg"));
  const std::vector<Element> elements = elements_of(dir.file("long.svg"));
  const std::vector<Element> polygons = with_tag(elements, "polygon");
  const std::vector<Element> lines = with_tag(elements, "polyline");
  ASSERT_EQ(lines.size(), 3u);
  const auto line = points_of(lines[1].fields[2]);
  // Thinned to the chart's columns, never every sample.
  ASSERT_GT(line.size(), 200u);
  ASSERT_LE(line.size(), 2u * svg_chart_columns);
  // Three bands (cc1, make, the unseen rest) and the RSS fill.
  ASSERT_EQ(polygons.size(), 4u);
  const auto top = points_of(polygons[2].fields[2]);
  ASSERT_EQ(top.size(), 2 * line.size());
  for (size_t p = 0; p < line.size(); ++p) {
    EXPECT_NEAR(top[p].first, line[p].first, 0.051) << p;
    EXPECT_NEAR(top[p].second, line[p].second, 0.151) << p;
  }
  const PlotLayout layout = plot_layout(1, true);
  std::vector<std::string> legend;
  for (const Element& e : with_tag(elements, "text"))
    if (std::stod(e.fields[1]) == layout.legend_y) legend.push_back(text_of(e));
  EXPECT_EQ(legend, (std::vector<std::string>{"cc1", "make", "total"}));
}

PaletteColour colour_of(const std::string& hex) {
  const unsigned long packed = std::stoul(hex.substr(1), nullptr, 16);
  return {static_cast<uint8_t>(packed >> 16), static_cast<uint8_t>(packed >> 8),
          static_cast<uint8_t>(packed)};
}

// Every text of the plot, the heading, the tick labels, the peaks and the legend, against the
// background (the first rectangle) and the charts' face (the next): 4.5:1 or more.
TEST(SavedSvg, EveryTextReadsAtFourAndAHalfToOneInEveryLook) {
  NEED_PYTHON();
  TempDir dir;
  std::vector<const Theme*> looks = {nullptr};
  for (const Theme& theme : theme_table) looks.push_back(&theme);
  for (const Recording& recording : {small_recording(), tree_recording(7)}) {
    for (const Theme* look : looks) {
      SCOPED_TRACE(look ? look->theme_id : "no theme");
      saved_svg_in(look, recording, dir.file("plot.svg"));
      const std::vector<Element> elements = elements_of(dir.file("plot.svg"));
      const std::vector<Element> rects = with_tag(elements, "rect");
      ASSERT_GE(rects.size(), 2u);
      const PaletteColour background = colour_of(rects[0].fields[0]);
      const PaletteColour panel = colour_of(rects[1].fields[0]);
      const std::vector<Element> texts = with_tag(elements, "text");
      ASSERT_GT(texts.size(), 10u);
      for (const Element& text : texts) {
        const PaletteColour fill = colour_of(text.fields[2]);
        EXPECT_GE(contrast_ratio(fill, background), 4.5) << text_of(text) << " " << text.fields[2];
        EXPECT_GE(contrast_ratio(fill, panel), 4.5) << text_of(text) << " " << text.fields[2];
      }
    }
  }
}

TEST(SavedSvg, ATreeOfSeveralNamesStacksItsCpuWithALegend) {
  NEED_PYTHON();
  TempDir dir;
  const PlotColours colours = plot_colours_for(nullptr);
  struct Case {
    int names;
    std::vector<std::string> legend;  // empty: no stack
  } cases[] = {
      {1, {}},
      {2, {"cc1plus", "as", "total"}},
      {6, {"cc1plus", "as", "ld", "make", "sh", "collect2", "total"}},
      {7, {"cc1plus", "as", "ld", "make", "sh", "other", "total"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names);
    saved(tree_recording(c.names), write_saved_svg, dir.file("tree.svg"));
    const std::vector<Element> elements = elements_of(dir.file("tree.svg"));
    const bool stacked = !c.legend.empty();
    const PlotLayout layout = plot_layout(1, stacked);
    EXPECT_EQ(elements[0].fields[0], "0,0,800," + std::to_string(layout.height));
    const std::vector<Element> polygons = with_tag(elements, "polygon");
    if (!stacked) {
      // As a process's plot: two faint fills.
      EXPECT_EQ(polygons.size(), 2u);
      continue;
    }
    // The bands from the bottom, in the stack's colours, then the RSS fill.
    const size_t bands = c.legend.size() - 1;
    ASSERT_EQ(polygons.size(), bands + 1);
    for (size_t b = 0; b < bands; ++b) {
      const PaletteColour expected = b < 5 ? colours.stack[b] : colours.other;
      EXPECT_EQ(polygons[b].fields[0], colour_text(expected)) << b;
    }
    // Each band's top edge at the sum of the names' shares up to it (60, 110, 150, ... of all
    // they used), times the tree's CPU per sample, 215 %, which also sets the scale: the top
    // band's edge is the line.
    const double shares[] = {60, 50, 40, 30, 20, 15};
    double all = 0;
    for (size_t b = 0; b < bands; ++b) all += c.names == 6 && b == 5 ? 10 : shares[b];
    const AxisTicks ticks = ticks_up_to(215, 5);
    double sum = 0;
    for (size_t b = 0; b < bands; ++b) {
      sum += (c.names == 6 && b == 5 ? 10 : shares[b]) * 215 / all;
      // At the line's points, samples 2 to 10, along the top and back along the bottom.
      const auto points = points_of(polygons[b].fields[2]);
      ASSERT_EQ(points.size(), 18u);
      const double y = layout.cpu.bottom - sum / ticks.end * (layout.cpu.bottom - layout.cpu.top);
      EXPECT_NEAR(points[3].second, y, 0.06) << b;
    }
    std::vector<std::string> legend;
    for (const Element& e : with_tag(elements, "text"))
      if (std::stod(e.fields[1]) == layout.legend_y) legend.push_back(text_of(e));
    EXPECT_EQ(legend, c.legend);
    // The tree's CPU per sample over the bands, from the second sample, on a halo of the
    // chart's face.
    const std::vector<Element> lines = with_tag(elements, "polyline");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].fields[1], colour_text(colours.panel));
    EXPECT_EQ(lines[1].fields[1], colour_text(colours.text));
    EXPECT_EQ(lines[1].fields[2], lines[0].fields[2]);
    EXPECT_EQ(points_of(lines[1].fields[2]).size(), 9u);
  }

  // Names that used no CPU get no band; when only one name did, the plot is a process's.
  Recording idle = tree_recording(3);  // first seen: ld, as, cc1plus
  for (int idle_names = 1; idle_names <= 2; ++idle_names) {
    SCOPED_TRACE(idle_names);
    NameUsage& name = idle.names[idle_names - 1];
    name.cpu_seconds = 0;
    name.cpu_percent_by_bucket.assign(10, 0.0f);
    saved(idle, write_saved_svg, dir.file("idle.svg"));
    const std::vector<Element> elements = elements_of(dir.file("idle.svg"));
    EXPECT_EQ(with_tag(elements, "polygon").size(), idle_names == 1 ? 3u : 2u);
  }

  // A --pid recording is never stacked, whatever names it holds.
  Recording pid = tree_recording(3);
  pid.command.reset();
  saved(pid, write_saved_svg, dir.file("pid.svg"));
  EXPECT_EQ(with_tag(elements_of(dir.file("pid.svg")), "polygon").size(), 2u);
}

}  // namespace
