/*
 * Cuts fuzzer input into strings, compares string lists, aborts on a broken invariant and keeps
 * one scratch directory per process. The first scratch_directory call creates it and registers its
 * removal at exit; later calls return the stored path. An abort skips exit handlers, so the
 * directory then stays.
 */
#include "fuzz/fuzz_support.h"

#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

std::vector<std::string> split_at_nul(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces;
  if (size == 0) return pieces;
  const char* text = reinterpret_cast<const char*>(data);
  size_t start = 0;
  // Runs one step past the last byte to close the final piece: "a\0" gives "a" at i = 1 and "" at
  // i = 2.
  for (size_t i = 0; i <= size; ++i) {
    if (i == size || text[i] == '\0') {
      pieces.emplace_back(text + start, i - start);
      start = i + 1;
    }
  }
  return pieces;
}

bool is_subsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  size_t next = 0;
  // Taking the earliest match is enough; a duplicate in part needs its own entry in whole.
  for (const std::string& entry : whole)
    if (next < part.size() && part[next] == entry) ++next;
  return next == part.size();
}

void fuzz_invariant_failed(const char* file, int line, const char* condition) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
  std::abort();
}

static int remove_entry(const char* path, const struct stat*, int, struct FTW* walk) {
  // Level 0 is the directory itself, which stays.
  if (walk->level > 0) std::remove(path);
  // Nonzero would end the walk.
  return 0;
}

void empty_directory(const std::string& directory) {
  // FTW_DEPTH visits contents before their directory, so remove finds it already empty.
  nftw(directory.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

static std::string scratch_path;

static void remove_scratch_directory() {
  if (scratch_path.empty()) return;
  empty_directory(scratch_path);
  rmdir(scratch_path.c_str());
}

const std::string& scratch_directory() {
  if (scratch_path.empty()) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/sparkrec-fuzz-XXXXXX";
    // mkdtemp replaces the X's in place.
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("sparkrec fuzz: cannot make a scratch directory");
      std::abort();
    }
    scratch_path = pattern;
    std::atexit(remove_scratch_directory);
  }
  return scratch_path;
}
