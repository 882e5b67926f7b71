// A self-contained PNG writer for screenshots: 8-bit RGB, one IDAT chunk holding a zlib stream of
// stored (uncompressed) deflate blocks, and the CRC-32 and Adler-32 checksums computed here. No
// image or compression library is involved.
//
// Every size is worked out in 64 bits before anything is touched, and a picture whose file could
// not be written (a zero side, a data chunk longer than a PNG chunk may be) is refused before a
// directory is created or a byte written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The sizes of the PNG of a width x height picture, in bytes.
struct PngSizes {
  uint64_t rgb = 0;       // the input: width x height x 3
  uint64_t filtered = 0;  // one filter byte before each row: height x (1 + width x 3)
  uint64_t blocks = 0;    // stored deflate blocks of at most 65535 bytes
  uint64_t stream = 0;    // the zlib stream: header, blocks with their 5-byte heads, Adler-32
  uint64_t file = 0;      // signature, IHDR, IDAT, IEND
};

// The largest length a PNG chunk may declare.
constexpr uint64_t png_chunk_limit = 0x7FFFFFFF;

// False (with the reason in `problem`) when no PNG can hold such a picture.
bool png_sizes(int32_t width, int32_t height, PngSizes& sizes, std::string& problem);

// `rgb` holds the rows from top to bottom, each pixel red, green, blue. Creates the missing parent
// directories and replaces any existing file, but only with a complete one: the PNG goes to a
// temporary file in the same directory, renamed over the target once written and closed (a
// target that is no regular file, such as a FIFO, is written in place). On false `error` says
// why, and the target is as it was.
bool write_png(const std::string& path, int32_t width, int32_t height,
               const std::vector<uint8_t>& rgb, std::string& error);

// One chunk: length, the four type letters, the data, the CRC-32 of type and data. False when a
// write fails (errno tells why) or the data is longer than a chunk may be.
bool write_png_chunk(FILE* file, const char* type, const std::vector<uint8_t>& data);

// The checksums, exposed for their known values.
uint32_t png_crc32(const uint8_t* bytes, size_t count);
uint32_t adler32(const uint8_t* bytes, size_t count);
