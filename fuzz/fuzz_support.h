// What the fuzz targets share: turning the fuzzer's bytes into argument lists, the invariant check
// that makes a broken invariant a finding, and a private scratch directory for targets that write
// files.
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
