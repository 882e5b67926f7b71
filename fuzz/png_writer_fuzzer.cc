// Fuzzes write_png through a round trip: the picture is written into this process's scratch
// directory and read back with libpng.
//
// Input: byte 0 holds the switches. Bit 0 clear: width 0 .. 64 and height 0 .. 64 (bit 1 set:
// 0 .. 1087, so that the data runs over several stored blocks) from the next bytes, and the
// pixels are the rest of the input repeated (zeros when there is no rest). Bit 0 set: width and
// height are any 32-bit numbers from the next eight bytes and the pixels are the rest as it is,
// which a size that does not match must refuse. Bit 2 puts the file into two directories that do
// not exist yet; bit 3 puts a longer file of other bytes at the path first.
//
// Invariants: a picture is written exactly when both sides are positive and the pixels hold
// width x height x 3 bytes. Then the file has the size the format gives (63 bytes, the filtered
// rows and 5 bytes per stored block of at most 65535 bytes) and decodes as 8-bit RGB of the same
// size and the very same pixels. Otherwise the error names the path and nothing in the scratch
// directory was created or changed.
#include <ftw.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "frame/png_writer.h"
#include "fuzz/fuzz_support.h"
#include "tests/frame/png_decode.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Everything under the scratch directory: path -> content ("/" for a directory).
std::map<std::string, std::string>* listing = nullptr;

int list_entry(const char* path, const struct stat*, int type, struct FTW*) {
  (*listing)[path] = type == FTW_F ? read_file(path) : "/";
  return 0;
}

std::map<std::string, std::string> scratch_contents() {
  std::map<std::string, std::string> contents;
  listing = &contents;
  nftw(scratch_directory().c_str(), list_entry, 16, FTW_PHYS);
  listing = nullptr;
  return contents;
}

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;
};

Picture read_picture(ByteReader& input, uint8_t switches) {
  Picture picture;
  if (switches & 1) {
    picture.width = input.i32();
    picture.height = input.i32();
    const std::string rest = input.rest();
    picture.rgb.assign(rest.begin(), rest.end());
    return picture;
  }
  picture.width = input.byte() % 65;
  picture.height = (switches & 2) ? input.u16() % 1088 : input.byte() % 65;
  const std::string pattern = input.rest();
  picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
  if (!pattern.empty())
    for (size_t i = 0; i < picture.rgb.size(); ++i)
      picture.rgb[i] = static_cast<uint8_t>(pattern[i % pattern.size()]);
  return picture;
}

// The file's size as the format makes it: signature 8, IHDR 25, IDAT and IEND frames 24, zlib
// header 2 and Adler-32 4; the filtered rows; a 5-byte head per stored block.
uint64_t file_size(const Picture& p) {
  const uint64_t filtered = uint64_t(p.height) * (1 + 3 * uint64_t(p.width));
  const uint64_t blocks = (filtered + 65534) / 65535;
  return 63 + filtered + 5 * blocks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader input(data, size);
  const uint8_t switches = input.byte();
  const Picture picture = read_picture(input, switches);
  const bool fits = picture.width > 0 && picture.height > 0 &&
                    uint64_t(picture.width) * uint64_t(picture.height) * 3 == picture.rgb.size();

  const std::string& dir = scratch_directory();
  empty_directory(dir);
  const std::string path = dir + ((switches & 4) ? "/shots/deeper/picture.png" : "/picture.png");
  if (switches & 8) {
    if (switches & 4) {
      std::string parents = dir + "/shots";
      mkdir(parents.c_str(), 0700);
      mkdir((parents + "/deeper").c_str(), 0700);
    }
    std::ofstream(path, std::ios::binary)
        << std::string(fits ? file_size(picture) + 100 : 100, '\xAB');
  }
  const std::map<std::string, std::string> before = scratch_contents();

  std::string error;
  const bool written = write_png(path, picture.width, picture.height, picture.rgb, error);
  FUZZ_CHECK(written == fits);
  if (!written) {
    FUZZ_CHECK(starts_with(error, "cannot write screenshot " + path));
    FUZZ_CHECK(scratch_contents() == before);
    return 0;
  }

  PngSizes sizes;
  std::string problem;
  FUZZ_CHECK(png_sizes(picture.width, picture.height, sizes, problem));
  FUZZ_CHECK(sizes.file == file_size(picture));
  FUZZ_CHECK(read_file(path).size() == file_size(picture));
  const DecodedPng decoded = decode_png_file(path);
  if (!decoded.ok) std::fprintf(stderr, "libpng: %s\n", decoded.error.c_str());
  FUZZ_CHECK(decoded.ok && decoded.rgb8);
  FUZZ_CHECK(decoded.width == picture.width && decoded.height == picture.height);
  FUZZ_CHECK(decoded.rgb == picture.rgb);
  return 0;
}
