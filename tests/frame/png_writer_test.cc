// The PNG writer byte by byte, and through real decoders: zlib for the stream and the checksums,
// libpng for whole files over a sweep of sizes.
#include "frame/png_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/frame/png_decode.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Chunk {
  std::string type;
  Bytes data;
  uint32_t crc = 0;
};

uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The chunks after the signature; an empty list when the file does not parse.
std::vector<Chunk> chunks_of(const Bytes& file) {
  static const Bytes signature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<Chunk> chunks;
  if (file.size() < 8 || !std::equal(signature.begin(), signature.end(), file.begin())) return {};
  for (size_t at = 8; at < file.size();) {
    if (file.size() - at < 12) return {};
    const uint32_t length = be32(&file[at]);
    if (file.size() - at - 12 < length) return {};
    Chunk c;
    c.type.assign(reinterpret_cast<const char*>(&file[at + 4]), 4);
    c.data.assign(file.begin() + at + 8, file.begin() + at + 8 + length);
    c.crc = be32(&file[at + 8 + length]);
    chunks.push_back(c);
    at += 12 + length;
  }
  return chunks;
}

// zlib's own CRC over the type and the data, for comparison with the writer's.
uint32_t zlib_chunk_crc(const Chunk& c) {
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(c.type.data()), 4);
  if (!c.data.empty()) crc = crc32(crc, c.data.data(), static_cast<uInt>(c.data.size()));
  return static_cast<uint32_t>(crc);
}

// A picture whose every byte depends on its place, so that swapped or shifted bytes show.
Bytes pattern(int width, int height) {
  Bytes rgb(static_cast<size_t>(width) * height * 3);
  uint32_t state = 0x12345678u ^ static_cast<uint32_t>(width * 7919 + height);
  for (uint8_t& b : rgb) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(state >> 24);
  }
  return rgb;
}

struct PngWriterTest : testing::Test {
  TempDir dir;
  std::string error;

  // Writes the picture and returns the file's bytes; empty (with a failure) when it was refused.
  Bytes written(int width, int height, const Bytes& rgb) {
    const std::string path = dir.file("p.png");
    EXPECT_TRUE(write_png(path, width, height, rgb, error)) << error;
    const std::string content = read_whole_file(path);
    return Bytes(content.begin(), content.end());
  }
};

TEST(PngChecksums, KnownValues) {
  const Bytes check = bytes_of("123456789");
  EXPECT_EQ(png_crc32(check.data(), check.size()), 0xCBF43926u);
  const Bytes iend = bytes_of("IEND");
  EXPECT_EQ(png_crc32(iend.data(), iend.size()), 0xAE426082u);
  const Bytes wikipedia = bytes_of("Wikipedia");
  EXPECT_EQ(adler32(wikipedia.data(), wikipedia.size()), 0x11E60398u);
  EXPECT_EQ(adler32(nullptr, 0), 1u);
  // The CRC folds eight bytes at a time: every length and start around that step, against zlib.
  Bytes mixed(200);
  for (size_t i = 0; i < mixed.size(); ++i) mixed[i] = static_cast<uint8_t>(i * 151 + 7);
  for (size_t start = 0; start < 9; ++start)
    for (size_t length = 0; length + start <= 80; ++length)
      EXPECT_EQ(png_crc32(mixed.data() + start, length),
                static_cast<uint32_t>(::crc32(0, mixed.data() + start, static_cast<uInt>(length))))
          << start << "+" << length;
  // Long runs of 0xFF are where sums kept without a modulo would overflow.
  const Bytes ones(1 << 20, 0xFF);
  EXPECT_EQ(adler32(ones.data(), ones.size()),
            static_cast<uint32_t>(::adler32(1, ones.data(), static_cast<uInt>(ones.size()))));
}

TEST(PngChunk, IendIsTheKnownTwelveBytes) {
  char* text = nullptr;
  size_t size = 0;
  FILE* memory = open_memstream(&text, &size);
  ASSERT_NE(memory, nullptr);
  ASSERT_TRUE(write_png_chunk(memory, "IEND", {}));
  std::fclose(memory);
  const Bytes got(text, text + size);
  std::free(text);
  EXPECT_EQ(got, (Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
}

TEST_F(PngWriterTest, OnePixelFileIsExactlyTheKnownBytes) {
  const Bytes file = written(1, 1, {1, 2, 3});
  const std::vector<Chunk> chunks = chunks_of(file);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].type, "IHDR");
  EXPECT_EQ(chunks[0].data, (Bytes{0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0}));
  EXPECT_EQ(chunks[1].type, "IDAT");
  EXPECT_EQ(chunks[1].data, (Bytes{0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF, 0x00, 0x01, 0x02, 0x03,
                                   0x00, 0x0E, 0x00, 0x07}));
  EXPECT_EQ(chunks[2].type, "IEND");
  EXPECT_TRUE(chunks[2].data.empty());
  for (const Chunk& c : chunks) EXPECT_EQ(c.crc, zlib_chunk_crc(c)) << c.type;
  ASSERT_GE(file.size(), 4u);
  EXPECT_EQ(Bytes(file.end() - 4, file.end()), (Bytes{0xAE, 0x42, 0x60, 0x82}));
}

// Sizes whose filtered data (height x (1 + 3 x width) bytes) falls on either side of the
// 65535-byte block limit.
TEST_F(PngWriterTest, StoredBlocksSplitAtTheLimit) {
  struct Case {
    int width, height;
    std::vector<uint16_t> blocks;
  } cases[] = {
      {1, 1, {4}},
      {28, 771, {65535}},          // exactly one full block: it is the final one
      {28, 772, {65535, 85}},      // one row more spills into a second block
      {21844, 1, {65533}},         // one row just below the limit
      {21845, 1, {65535, 1}},      // one row one byte over it
      {1456, 30, {65535, 65535}},  // an exact multiple: no empty block follows
      {1456, 31, {65535, 65535, 4369}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const Bytes rgb = pattern(c.width, c.height);
    const Bytes file = written(c.width, c.height, rgb);
    const std::vector<Chunk> chunks = chunks_of(file);
    ASSERT_EQ(chunks.size(), 3u);
    const Bytes& stream = chunks[1].data;
    ASSERT_GE(stream.size(), 6u);
    EXPECT_EQ(stream[0], 0x78);
    EXPECT_EQ(stream[1], 0x01);

    std::vector<uint16_t> lengths;
    size_t at = 2;
    bool final_seen = false;
    while (!final_seen && at + 5 <= stream.size()) {
      final_seen = stream[at] == 1;
      EXPECT_TRUE(stream[at] == 0 || stream[at] == 1) << "block head " << int(stream[at]);
      const uint16_t len = uint16_t(stream[at + 1] | stream[at + 2] << 8);
      const uint16_t nlen = uint16_t(stream[at + 3] | stream[at + 4] << 8);
      EXPECT_EQ(nlen, uint16_t(~len));
      lengths.push_back(len);
      at += 5 + len;
    }
    EXPECT_TRUE(final_seen);
    EXPECT_EQ(lengths, c.blocks);
    EXPECT_EQ(at + 4, stream.size()) << "only the Adler-32 follows the final block";

    // zlib inflates it to the filtered rows and checks the Adler-32 on the way.
    const size_t row = 1 + 3 * static_cast<size_t>(c.width);
    Bytes filtered(row * c.height + 1);
    uLongf filtered_size = filtered.size();
    ASSERT_EQ(uncompress(filtered.data(), &filtered_size, stream.data(), stream.size()), Z_OK);
    ASSERT_EQ(filtered_size, row * c.height);
    for (int y = 0; y < c.height; ++y) {
      ASSERT_EQ(filtered[y * row], 0) << "filter byte of row " << y;
      ASSERT_EQ(0, std::memcmp(&filtered[y * row + 1], &rgb[y * (row - 1)], row - 1)) << y;
    }

    PngSizes sizes;
    std::string problem;
    ASSERT_TRUE(png_sizes(c.width, c.height, sizes, problem));
    EXPECT_EQ(file.size(), sizes.file);
    EXPECT_EQ(file.size(), row * c.height + 5 * c.blocks.size() + 63);
  }
}

TEST_F(PngWriterTest, LibpngReadsBackEverySizeExactly) {
  std::vector<std::pair<int, int>> sizes;
  for (int n = 1; n <= 11; ++n) sizes.push_back({n, n});
  for (int n : {2, 3, 17, 255, 256, 1000, 21845}) {
    sizes.push_back({1, n});
    sizes.push_back({n, 1});
  }
  for (std::pair<int, int> boundary : {std::pair{28, 771}, {28, 772}, {1456, 30}, {1456, 31}})
    sizes.push_back(boundary);
  const std::string path = dir.file("sweep.png");
  for (auto [width, height] : sizes) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    const Bytes rgb = pattern(width, height);
    ASSERT_TRUE(write_png(path, width, height, rgb, error)) << error;
    const DecodedPng png = decode_png_file(path);
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_TRUE(png.rgb8);
    EXPECT_EQ(png.width, width);
    EXPECT_EQ(png.height, height);
    EXPECT_TRUE(png.rgb == rgb) << "pixels differ";
  }
}

TEST_F(PngWriterTest, MissingDirectoriesAreCreatedAndAnOldFileReplaced) {
  const std::string path = dir.file("shots/2024/x.png");
  ASSERT_TRUE(write_png(path, 3, 2, pattern(3, 2), error)) << error;
  ASSERT_TRUE(write_png(path, 1, 1, {9, 8, 7}, error)) << error;
  const DecodedPng png = decode_png_file(path);
  ASSERT_TRUE(png.ok) << png.error;
  EXPECT_EQ(png.rgb, (Bytes{9, 8, 7}));
}

// Nothing is created, not even the directories, for a picture that cannot be written.
TEST_F(PngWriterTest, ImpossiblePicturesAreRefusedBeforeAnythingIsWritten) {
  const std::string path = dir.file("out/x.png");
  const std::string lead = "cannot write screenshot " + path + ": ";
  struct Case {
    int width, height;
    size_t rgb_size;
    std::string message;
  } cases[] = {
      {0, 5, 0, "a picture of 0 x 5 pixels has nothing to show"},
      {5, 0, 0, "a picture of 5 x 0 pixels has nothing to show"},
      {-1, 1, 0, "a picture of -1 x 1 pixels has nothing to show"},
      // 3 x width wraps in 32 bits; the data chunk is far beyond what a PNG chunk may hold.
      {2147483647, 1, 0, "a picture of 2147483647 x 1 pixels is too large for one PNG data chunk"},
      {32768, 32768, 0, "a picture of 32768 x 32768 pixels is too large for one PNG data chunk"},
      {2, 2, 11, "the picture has 11 bytes, 2 x 2 needs 12"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(write_png(path, c.width, c.height, Bytes(c.rgb_size, 7), error));
    EXPECT_EQ(error, lead + c.message);
  }
  struct stat st;
  EXPECT_NE(stat(dir.file("out").c_str(), &st), 0) << "a directory was created";
}

TEST_F(PngWriterTest, FailedWritesAndClosesAreReportedWithTheReason) {
  // A small file fails only when it is flushed at the close; a large one already while written.
  const std::string full = "cannot write screenshot /dev/full: " + std::string(strerror(ENOSPC));
  EXPECT_FALSE(write_png("/dev/full", 1, 1, {1, 2, 3}, error));
  EXPECT_EQ(error, full);
  EXPECT_FALSE(write_png("/dev/full", 300, 200, pattern(300, 200), error));
  EXPECT_EQ(error, full);

  // A path through a regular file cannot be opened at all.
  write_whole_file(dir.file("plain"), "x");
  const std::string blocked = dir.file("plain/x.png");
  EXPECT_FALSE(write_png(blocked, 1, 1, {1, 2, 3}, error));
  EXPECT_EQ(error, "cannot write screenshot " + blocked);
}

}  // namespace
