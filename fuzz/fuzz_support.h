// What the fuzz targets share: turning the fuzzer's bytes into argument lists or into a stream of
// small values, the invariant check that makes a broken invariant a finding, and a private scratch
// directory for targets that write files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The input cut at its NUL bytes: "a\0b" gives "a" and "b", "a\0" gives "a" and "". An empty
// input gives no pieces.
std::vector<std::string> split_at_nul(const uint8_t* data, size_t size);

// True when every entry of `part` appears in `whole`, in the same order.
bool is_subsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole);

// The input read from the front as bytes, numbers and strings, for targets that decode it into a
// sequence of operations. Reading past the end gives zeros and empty strings, so every input
// decodes to something and a cut-off input still means what its first part said.
struct ByteReader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;

  ByteReader(const uint8_t* data_, size_t size_) : data(data_), size(size_) {}
  bool done() const { return at >= size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
  // Little-endian.
  uint16_t u16() {
    uint16_t low = byte();
    return static_cast<uint16_t>(low | (byte() << 8));
  }
  int32_t i32() {
    uint32_t value = u16();
    value |= static_cast<uint32_t>(u16()) << 16;
    return static_cast<int32_t>(value);
  }
  // The next `count` bytes, fewer when the input ends first.
  std::string bytes(size_t count) {
    const size_t taken = count < size - at ? count : size - at;
    std::string text(reinterpret_cast<const char*>(data + at), taken);
    at += taken;
    return text;
  }
  // Everything not read yet.
  std::string rest() { return bytes(size - at); }
};

// Prints the broken invariant and aborts, which the fuzzer reports as a crash with the input.
[[noreturn]] void fuzz_invariant_failed(const char* file, int line, const char* condition);

#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : fuzz_invariant_failed(__FILE__, __LINE__, #condition))

// A directory of this process's own under $TMPDIR (or /tmp), made on first use and removed with
// everything in it at exit. Aborts when it cannot be made: a target must not write elsewhere.
const std::string& scratch_directory();

// Removes everything inside `directory`, not the directory itself. Symbolic links are removed,
// never followed.
void empty_directory(const std::string& directory);
