// The file is built in memory chunk by chunk and written with checked calls: a full disk or a
// failing device is reported with the system's reason instead of a report of success, and an
// existing file is replaced only by a complete new one. Start reading at write_png.
#include "frame/png_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>

#include "frame/replace_file.h"

namespace {

constexpr uint8_t signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint64_t block_limit = 65535;
constexpr uint64_t block_head = 5;  // final bit, LEN, NLEN
// Signature 8, three chunk frames of 12, IHDR data 13, zlib header 2 and Adler-32 4.
constexpr uint64_t fixed_overhead = 8 + 3 * 12 + 13 + 2 + 4;

void put_be32(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 24));
  out.push_back(static_cast<uint8_t>(value >> 16));
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// CRC-32 by table, eight bytes a step ("slicing by 8"): tables[0][b] is the register after
// shifting byte b through it bit by bit, and tables[k][b] the same followed by k zero bytes, so
// that eight bytes fold into the register with eight independent look-ups. Bit by bit, a
// 1920 x 1080 screenshot took 65 ms of CRC.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CrcTables make_crc_tables() {
  CrcTables tables{};
  for (uint32_t byte = 0; byte < 256; ++byte) {
    uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    tables[0][byte] = crc;
  }
  for (size_t k = 1; k < 8; ++k)
    for (size_t byte = 0; byte < 256; ++byte)
      tables[k][byte] = (tables[k - 1][byte] >> 8) ^ tables[0][tables[k - 1][byte] & 0xFF];
  return tables;
}

constexpr CrcTables crc_tables = make_crc_tables();

// The running CRC register, before the final inversion.
uint32_t crc_update(uint32_t crc, const uint8_t* bytes, size_t count) {
  const auto& t = crc_tables;
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    // The bytes are combined one by one, so the host's byte order does not matter.
    const uint32_t low = crc ^ (uint32_t{bytes[i]} | uint32_t{bytes[i + 1]} << 8 |
                                uint32_t{bytes[i + 2]} << 16 | uint32_t{bytes[i + 3]} << 24);
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][bytes[i + 4]] ^ t[2][bytes[i + 5]] ^ t[1][bytes[i + 6]] ^ t[0][bytes[i + 7]];
  }
  for (; i < count; ++i) crc = (crc >> 8) ^ t[0][(crc ^ bytes[i]) & 0xFF];
  return crc;
}

struct Adler {
  uint32_t a = 1, b = 0;
  void update(const uint8_t* bytes, size_t count) {
    // 5552 bytes is the longest run whose sums cannot overflow 32 bits before the modulo.
    while (count > 0) {
      const size_t run = std::min<size_t>(count, 5552);
      for (size_t i = 0; i < run; ++i) {
        a += bytes[i];
        b += a;
      }
      a %= 65521;
      b %= 65521;
      bytes += run;
      count -= run;
    }
  }
  uint32_t value() const { return (b << 16) | a; }
};

// Copies the filtered image data -- a 0 filter byte, then the row's RGB bytes, for every row --
// in pieces, without building it as a whole.
struct FilteredRows {
  const uint8_t* rgb;
  uint64_t row_bytes;     // 1 + width x 3
  uint64_t position = 0;  // within the filtered data

  void copy_to(uint8_t* out, uint64_t count) {
    while (count > 0) {
      const uint64_t row = position / row_bytes;
      const uint64_t column = position % row_bytes;
      if (column == 0) {
        *out++ = 0;
        ++position;
        --count;
        continue;
      }
      const uint64_t take = std::min(count, row_bytes - column);
      std::memcpy(out, rgb + row * (row_bytes - 1) + (column - 1), take);
      out += take;
      position += take;
      count -= take;
    }
  }
};

// The IDAT data: header 78 01, the stored blocks, the Adler-32 of the filtered data.
std::vector<uint8_t> zlib_stream(const std::vector<uint8_t>& rgb, int32_t width,
                                 const PngSizes& sizes) {
  std::vector<uint8_t> out(sizes.stream);
  uint8_t* p = out.data();
  *p++ = 0x78;
  *p++ = 0x01;
  FilteredRows rows{rgb.data(), 1 + 3 * static_cast<uint64_t>(width)};
  Adler adler;
  for (uint64_t done = 0; done < sizes.filtered;) {
    const uint64_t length = std::min(block_limit, sizes.filtered - done);
    const bool last = done + length == sizes.filtered;
    const uint16_t len = static_cast<uint16_t>(length);
    const uint16_t nlen = static_cast<uint16_t>(~len);
    *p++ = last ? 1 : 0;
    *p++ = static_cast<uint8_t>(len);
    *p++ = static_cast<uint8_t>(len >> 8);
    *p++ = static_cast<uint8_t>(nlen);
    *p++ = static_cast<uint8_t>(nlen >> 8);
    rows.copy_to(p, length);
    adler.update(p, length);
    p += length;
    done += length;
  }
  const uint32_t sum = adler.value();
  for (int shift = 24; shift >= 0; shift -= 8) *p++ = static_cast<uint8_t>(sum >> shift);
  return out;
}

std::vector<uint8_t> ihdr_data(int32_t width, int32_t height) {
  std::vector<uint8_t> data;
  put_be32(data, static_cast<uint32_t>(width));
  put_be32(data, static_cast<uint32_t>(height));
  // Bit depth 8, colour type 2 (RGB), compression 0, filter 0, interlace 0.
  for (uint8_t b : {8, 2, 0, 0, 0}) data.push_back(b);
  return data;
}

std::string system_reason(int error_number) { return std::strerror(error_number); }

}  // namespace

uint32_t png_crc32(const uint8_t* bytes, size_t count) {
  return crc_update(0xFFFFFFFFu, bytes, count) ^ 0xFFFFFFFFu;
}

uint32_t adler32(const uint8_t* bytes, size_t count) {
  Adler adler;
  adler.update(bytes, count);
  return adler.value();
}

bool png_sizes(int32_t width, int32_t height, PngSizes& sizes, std::string& problem) {
  if (width <= 0 || height <= 0) {
    problem = "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
              " pixels has nothing to show";
    return false;
  }
  const uint64_t w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
  sizes.rgb = w * h * 3;  // below 2^64: each side is below 2^31
  sizes.filtered = h * (1 + w * 3);
  sizes.blocks = (sizes.filtered + block_limit - 1) / block_limit;
  sizes.stream = 2 + sizes.filtered + sizes.blocks * block_head + 4;
  sizes.file = fixed_overhead + sizes.filtered + sizes.blocks * block_head;
  if (sizes.stream > png_chunk_limit) {
    problem = "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
              " pixels is too large for one PNG data chunk";
    return false;
  }
  return true;
}

bool write_png_chunk(FILE* file, const char* type, const std::vector<uint8_t>& data) {
  if (data.size() > png_chunk_limit) {
    errno = EFBIG;
    return false;
  }
  std::vector<uint8_t> head;
  put_be32(head, static_cast<uint32_t>(data.size()));
  head.insert(head.end(), type, type + 4);
  uint32_t crc = crc_update(0xFFFFFFFFu, head.data() + 4, 4);
  crc = crc_update(crc, data.data(), data.size()) ^ 0xFFFFFFFFu;
  std::vector<uint8_t> tail;
  put_be32(tail, crc);
  return std::fwrite(head.data(), 1, head.size(), file) == head.size() &&
         (data.empty() || std::fwrite(data.data(), 1, data.size(), file) == data.size()) &&
         std::fwrite(tail.data(), 1, tail.size(), file) == tail.size();
}

bool write_png(const std::string& path, int32_t width, int32_t height,
               const std::vector<uint8_t>& rgb, std::string& error) {
  PngSizes sizes;
  std::string problem;
  if (!png_sizes(width, height, sizes, problem)) {
    error = "cannot write screenshot " + path + ": " + problem;
    return false;
  }
  if (rgb.size() != sizes.rgb) {
    error = "cannot write screenshot " + path + ": the picture has " + std::to_string(rgb.size()) +
            " bytes, " + std::to_string(width) + " x " + std::to_string(height) + " needs " +
            std::to_string(sizes.rgb);
    return false;
  }
  // Built before the file is touched: a picture too large for memory fails with nothing on disk.
  std::vector<uint8_t> stream;
  try {
    stream = zlib_stream(rgb, width, sizes);
  } catch (const std::bad_alloc&) {
    error = "cannot write screenshot " + path + ": " + system_reason(ENOMEM);
    return false;
  }

  // A temporary file renamed over the target once complete: a failed write leaves the old file.
  ReplacingFile out;
  std::string reason;
  if (!begin_replacing(path, out, reason)) {
    error = "cannot write screenshot " + path;
    return false;
  }
  errno = 0;
  const bool written = std::fwrite(signature, 1, sizeof signature, out.file) == sizeof signature &&
                       write_png_chunk(out.file, "IHDR", ihdr_data(width, height)) &&
                       write_png_chunk(out.file, "IDAT", stream) &&
                       write_png_chunk(out.file, "IEND", {});
  if (!written) {
    const int write_errno = errno != 0 ? errno : EIO;
    abandon_replacing(out);
    error = "cannot write screenshot " + path + ": " + system_reason(write_errno);
    return false;
  }
  // Buffered bytes reach the file only here, so the close is where a full disk often shows.
  if (!finish_replacing(out, reason)) {
    error = "cannot write screenshot " + path + ": " + reason;
    return false;
  }
  return true;
}
