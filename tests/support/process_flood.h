// Trees of thousands of processes, kept within bounds and found again by a tag: the programs of a
// flood are symbolic links with a tag in their names (their argv[0] and comm carry it), and its
// shell runs under bash's `ulimit -u`, so that a runaway loop cannot take the machine.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

struct ProcessFlood {
  TempDir dir;
  std::string tag;  // in every tagged program's path

  ProcessFlood();
  // Kills whatever still carries the tag.
  ~ProcessFlood();
  // A link to `program` named NAME-TAG in the directory: what runs through it carries the tag.
  std::string tagged(const std::string& program, const std::string& name) const;
  // `ulimit -u` for bash: the user's processes now, `more` and some room for the test's own.
  std::string limit(int more) const;
  // The live processes whose program (argv[0]) carries the tag.
  std::vector<pid_t> tagged_processes() const;
  // SIGKILL to all of them.
  void kill_tagged() const;
};
