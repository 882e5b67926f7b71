// A file that is replaced whole or left as it was: the new content goes to a temporary file in
// the same directory, which is renamed over the target only once every byte was written and the
// file closed. The replacement keeps the old file's owner, group and mode where this process may
// give them. A target that exists and is not a regular file (a terminal, a FIFO, a device such
// as /dev/stdout) is written in place, since renaming over it would replace the device node with
// a file, and so is a file with more than one name (hard links), whose other names would keep
// the old content after a rename; a symbolic link is followed, so the file it names is replaced
// and the link stays.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>

struct ReplacingFile {
  FILE* file = nullptr;    // write the content here
  std::string target;      // the file that gets the content: the path, its links followed
  std::string temporary;   // empty when the target is written in place
  bool cut_at_end = false;  // a regular file written in place: cut to the new content's length
};

// Whether an existing file is written in place instead of replaced (see above).
bool written_in_place(const struct stat& info);

// The mkstemp pattern of the temporary file beside `target`: ".NAME.XXXXXX" in its directory,
// NAME cut where the whole would be longer than a name there may be (NAME_MAX) or the path
// longer than the system takes (PATH_MAX). Empty when even a name cut to nothing is too long.
std::string temporary_pattern(const std::string& target);

// Creates the missing parent directories and opens the file to write. False with the system's
// reason in `error` (for example "No such file or directory") when it cannot be opened.
bool begin_replacing(const std::string& path, ReplacingFile& out, std::string& error);

// Flushes, closes and renames the temporary file over the target. False with the reason in
// `error` when any of it failed; the temporary file is then removed and the target untouched.
bool finish_replacing(ReplacingFile& out, std::string& error);

// Closes and removes the temporary file: the target stays as it was.
void abandon_replacing(ReplacingFile& out);

// The path with its symbolic links followed (also a last link that names no file yet), as far
// as they go; the path itself when it is no link.
std::string followed_links(const std::string& path);
