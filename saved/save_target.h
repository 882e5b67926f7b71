// `--save FILE`: which format the file name asks for, and whether the file can be written at
// all, decided before anything is started, so that a typo does not cost a long recording.
#pragma once

#include <string>

enum class SaveFormat { Csv, Json, Svg, Prom };

struct SaveTarget {
  std::string path;  // as given
  SaveFormat format = SaveFormat::Csv;
};

// The format from the extension (.csv, .json, .svg or .prom, in any case); then the file's
// directory must exist and be writable, or the file exist and be writable when it is written in
// place (no regular file, such as a FIFO or /dev/stdout, or one with hard links). A file that is
// replaced must also have a name its file system can hold, beside a temporary name (cut to fit),
// and may not be another user's in a sticky directory (/tmp), where the rename would be refused.
// A symbolic link is followed to the file it names; a loop of links is refused. False with the
// whole line in `message`, for example "sparkrec: cannot save to x.txt: unknown format (want
// .csv, .json, .svg or .prom)".
bool check_save_target(const std::string& path, SaveTarget& target, std::string& message);
