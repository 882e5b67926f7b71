// A fresh directory for one test, removed with everything in it when the test ends.
#pragma once

#include <string>
#include <vector>

struct TempDir {
  std::string path;  // empty if it could not be created
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string file(const std::string& name) const { return path + "/" + name; }
};

// The whole content of a file, or an empty string when it cannot be read.
std::string read_whole_file(const std::string& path);
void write_whole_file(const std::string& path, const std::string& content);

// The names in a directory, "." and ".." left out, sorted; none when it cannot be read.
std::vector<std::string> directory_entries(const std::string& path);
