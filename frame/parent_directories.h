// Creating the missing parent directories of a log or screenshot path.
#pragma once

#include <string>

// Creates every directory on the way to the path's last '/', one prefix at a time; a leading
// '/' alone and "." prefixes are skipped. Failures (an existing directory included) are ignored:
// a real problem shows up when the file itself is opened.
void create_parent_directories(const std::string& path);
