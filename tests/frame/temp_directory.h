// A fresh directory under $TMPDIR (or /tmp) for one test, removed with everything in it.
#pragma once

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

struct TempDirectory {
  // Stays empty when mkdtemp fails; the destructor then removes nothing.
  std::string path;

  TempDirectory() {
    const char* base = getenv("TMPDIR");
    // mkdtemp overwrites the six X characters in place, so it needs a writable string. An empty
    // TMPDIR counts as unset.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/sparkrec-test-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~TempDirectory() {
    if (path.empty()) return;
    // FTW_DEPTH visits the contents before their directory, which remove can delete only when
    // empty. FTW_PHYS keeps the walk from following symbolic links out of the tree.
    nftw(
        path.c_str(),
        [](const char* name, const struct stat*, int, struct FTW*) { return ::remove(name); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }
  // A copy would remove the same directory a second time, perhaps while the other is still in use.
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// A file that cannot be opened gives an empty string, just like an empty file.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

inline bool is_directory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A dangling link counts as existing here, whereas is_directory follows links.
inline bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}
