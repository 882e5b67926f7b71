/*
 * Finds installed programs by walking a colon-separated directory list, and runs Python scripts
 * with the interpreter found that way.
 */
#include "tests/support/external_tools.h"

#include <unistd.h>

#include <cstdlib>

std::string find_tool(const std::string& name) {
  std::string directories = "/usr/bin:/usr/local/bin";
  // PATH goes first, so its match wins over the two fixed directories.
  if (const char* path = std::getenv("PATH")) directories = std::string(path) + ":" + directories;
  size_t start = 0;
  while (start <= directories.size()) {
    size_t end = directories.find(':', start);
    if (end == std::string::npos) end = directories.size();
    const std::string candidate = directories.substr(start, end - start) + "/" + name;
    // Empty entries are skipped, not taken as the current directory.
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

ProgramRun run_python(const std::string& script, const std::vector<std::string>& args) {
  // Looked up once per test process.
  static const std::string python = find_tool("python3");
  if (python.empty()) return {};
  std::vector<std::string> all = {"-c", script};
  all.insert(all.end(), args.begin(), args.end());
  return run_program(python, all);
}
