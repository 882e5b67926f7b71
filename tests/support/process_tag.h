// Processes a test tags through their arguments, so that whatever of them is still running at
// the end can be found, however far from the test it was started (a command's tree under the
// recorder, an orphan under init), and ended. The tag is a path in the test's own directory;
// `sleep` names sleep(1) by a link there, so "SLEEP 600" in a command runs a tagged sleeper,
// and a command that mentions the path is tagged in its shell too.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

struct ProcessTag {
  std::string text;   // what a tagged process's arguments hold
  std::string sleep;  // the tagged sleep(1)

  explicit ProcessTag(const TempDir& dir);
  ~ProcessTag() { end_all(); }
  ProcessTag(const ProcessTag&) = delete;
  ProcessTag& operator=(const ProcessTag&) = delete;

  // The processes alive with the tag in their arguments (a zombie has none left), as
  // "name(pid)" words for a failure's message; empty when there are none.
  std::string running() const;
  // Kills every tagged process; those that are the test's own children are reaped too.
  void end_all() const;

 private:
  std::vector<pid_t> pids() const;
};
