#include "saved/save_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <strings.h>

#include "frame/format_message.h"
#include "frame/replace_file.h"

static bool has_extension(const std::string& name, const char* extension) {
  const size_t length = std::strlen(extension);
  return name.size() >= length &&
         strcasecmp(name.c_str() + name.size() - length, extension) == 0;
}

static std::string refusal(const std::string& path, const std::string& reason) {
  return format_message("sparkrec: cannot save to %s: %s", path.c_str(), reason.c_str());
}

bool check_save_target(const std::string& path, SaveTarget& target, std::string& message) {
  target.path = path;
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (has_extension(name, ".csv")) {
    target.format = SaveFormat::Csv;
  } else if (has_extension(name, ".json")) {
    target.format = SaveFormat::Json;
  } else if (has_extension(name, ".svg")) {
    target.format = SaveFormat::Svg;
  } else {
    message = refusal(path, "unknown format (want .csv, .json or .svg)");
    return false;
  }

  // The file that gets written: a symbolic link's target, as the replace will follow it.
  const std::string file = followed_links(path);
  struct stat info {};
  if (stat(file.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      message = refusal(path, "it is a directory");
      return false;
    }
    if (access(file.c_str(), W_OK) != 0) {
      message = refusal(path, std::string("the file is not writable (") + std::strerror(errno) + ")");
      return false;
    }
    // Written in place: its directory does not matter.
    if (!S_ISREG(info.st_mode)) return true;
  }
  const size_t file_slash = file.rfind('/');
  const std::string directory =
      file_slash == std::string::npos ? "." : file_slash == 0 ? "/" : file.substr(0, file_slash);
  if (stat(directory.c_str(), &info) != 0) {
    message = refusal(path, "no directory " + directory + " (" + std::strerror(errno) + ")");
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    message = refusal(path, directory + " is not a directory");
    return false;
  }
  // Write and search: the temporary file is created there and renamed.
  if (access(directory.c_str(), W_OK | X_OK) != 0) {
    message = refusal(path, "directory " + directory + " is not writable (" +
                                std::strerror(errno) + ")");
    return false;
  }
  return true;
}
