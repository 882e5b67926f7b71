/*
 * Builds recordings with known figures, saves them through a writer function and looks up pixels
 * in a decoded picture. saved_svg_in goes through saved, so a test gets the bytes as read back
 * from the file. Rendering's near and count both rest on at and colour_distance.
 */
#include "tests/saved/test_recordings.h"

#include <cstdlib>

#include "saved/saved_recording.h"
#include "tests/support/temp_dir.h"

Recording small_recording() {
  return recording_of(5, [](int i) {
    return SampleFigures{i == 0 ? 0.0 : 12.25 * i + 0.04, 3400 + 1000L * i};
  });
}

Recording tree_recording(int names) {
  Recording recording =
      recording_of(10, [](int i) { return SampleFigures{i == 0 ? 0.0 : 215.0, 40960}; });
  // Replaces the times from recording_of, which run up to 0.8 ms late, with exact multiples of
  // 0.5, so the last sample is at 4.5 s.
  for (int i = 0; i < 10; ++i) recording.elapsed_s[i] = i * 0.5;
  recording.command = "make -j8";
  recording.end = {CommandEnd::Exited, 0};
  recording.name_bucket_seconds = 0.5;
  const double shares[] = {60, 50, 40, 30, 20, 10, 5};
  const char* const called[] = {"cc1plus", "as", "ld", "make", "sh", "collect2", "c++"};
  // Pushes the smallest share first; `names` must not exceed the 7 entries. cc1plus gets 60 / 100
  // * 4.5 = 2.7 s.
  for (int k = names - 1; k >= 0; --k) {
    NameUsage usage;
    usage.name = called[k];
    usage.processes = 1;
    usage.cpu_seconds = shares[k] / 100 * 4.5;
    usage.cpu_percent_by_bucket.assign(10, static_cast<float>(shares[k]));
    recording.names.push_back(usage);
  }
  return recording;
}

std::string saved(const Recording& recording, void (*write)(const Recording&, FILE*),
                  const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return "";
  write(recording, file);
  // Closing flushes the buffered output, which the read below depends on.
  std::fclose(file);
  return read_whole_file(path);
}

std::string saved_svg_in(const Theme* theme, const Recording& recording, const std::string& path) {
  const Theme* before = active_theme;
  // The writer takes no theme argument, so the global carries it and is put back afterwards.
  active_theme = theme;
  std::string svg = saved(recording, write_saved_svg, path);
  active_theme = before;
  return svg;
}

std::string hex_of(const std::string& bytes) {
  std::string hex;
  char two[3];
  // Unsigned, because a negative char 0x80 would format as ffffff80 and be cut to "ff".
  for (unsigned char c : bytes) {
    std::snprintf(two, sizeof two, "%02x", c);
    hex += two;
  }
  return hex;
}

std::string colour_text(PaletteColour c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.red, c.green, c.blue);
  return text;
}

int colour_distance(PaletteColour a, PaletteColour b) {
  return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
}

PaletteColour Rendering::at(double x, double y) const {
  // Outside the picture counts as black, so a search for black near an edge can match there.
  if (x < 0 || y < 0 || x >= png.width || y >= png.height) return {0, 0, 0};
  const size_t i = (static_cast<size_t>(y) * png.width + static_cast<size_t>(x)) * 3;
  return {png.rgb[i], png.rgb[i + 1], png.rgb[i + 2]};
}

bool Rendering::near(double x, double y, PaletteColour colour, int radius, int tolerance) const {
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx)
      if (colour_distance(at(x + dx, y + dy), colour) <= tolerance) return true;
  return false;
}

int Rendering::count(double left, double top, double right, double bottom, PaletteColour colour,
                     int tolerance) const {
  int found = 0;
  // The right and bottom edges are exclusive: a box from 10 to 16 covers 6 columns.
  for (int y = static_cast<int>(top); y < bottom; ++y)
    for (int x = static_cast<int>(left); x < right; ++x)
      found += colour_distance(at(x, y), colour) <= tolerance;
  return found;
}
