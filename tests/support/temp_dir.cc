/*
 * Ties a unique directory to an object's lifetime and handles files whole; a failed read or
 * listing comes back empty instead of throwing.
 */
#include "tests/support/temp_dir.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/sparkrec-test-XXXXXX";
  // mkdtemp fills in the X's inside `pattern`, so the name is copied after success; otherwise
  // `path` stays empty and the destructor removes nothing.
  if (mkdtemp(pattern.data()) != nullptr) path = pattern;
}

TempDir::~TempDir() {
  if (path.empty()) return;
  std::error_code ignored;
  // The error_code overload does not throw on a failed removal; an exception leaving a destructor
  // would end the process.
  std::filesystem::remove_all(path, ignored);
}

std::string read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  // Reads to the end of the file without asking for its size, which files in /proc report as 0.
  content << in.rdbuf();
  return content.str();
}

void write_whole_file(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::vector<std::string> directory_entries(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}
