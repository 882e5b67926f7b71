/*
 * Grows a prefix along the path, calling mkdir at slashes so that parents come before their
 * children.
 */
#include "frame/parent_directories.h"

#include <sys/stat.h>

void create_parent_directories(const std::string& path) {
  size_t last = path.rfind('/');
  if (last == std::string::npos || last == 0) return;
  std::string prefix;
  for (size_t i = 0; i <= last; ++i) {
    if (i == last || path[i] == '/') {
      // For "/a/b.csv" the prefix is empty at i = 0 and "/a" at i = 2.
      if (!prefix.empty() && prefix != ".") mkdir(prefix.c_str(), 0777);
      prefix += '/';
    } else {
      prefix += path[i];
    }
  }
}
