#include "saved/save_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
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

// Whether this process holds CAP_FOWNER, which lets it replace any file in a sticky directory.
static bool may_act_as_any_owner() {
  constexpr int cap_fowner = 3;
  bool held = false;
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::strncmp(line, "CapEff:", 7) == 0) {
        held = (std::strtoull(line + 7, nullptr, 16) >> cap_fowner) & 1;
        break;
      }
    }
    std::fclose(status);
  }
  return held;
}

// What the end of the run would find, in a directory that takes new files: a name the file
// system cannot hold, for the file or its temporary file, or a rename that a sticky directory
// forbids (in /tmp only a file's owner, the directory's owner or a process with CAP_FOWNER may
// replace it). Empty when the replace can go through; `existing` is null for a new file.
static std::string replace_refusal(const std::string& file, const std::string& directory,
                                   const struct stat& directory_info,
                                   const struct stat* existing) {
  const size_t slash = file.rfind('/');
  const size_t name_length = slash == std::string::npos ? file.size() : file.size() - slash - 1;
  long name_max = pathconf(directory.c_str(), _PC_NAME_MAX);
  if (name_max <= 0) name_max = NAME_MAX;
  if (name_length > static_cast<size_t>(name_max) || file.size() >= PATH_MAX ||
      temporary_pattern(file).empty())
    return std::strerror(ENAMETOOLONG);
  if (existing != nullptr && (directory_info.st_mode & S_ISVTX) != 0 &&
      existing->st_uid != geteuid() && directory_info.st_uid != geteuid() &&
      !may_act_as_any_owner())
    return "the file is another user's in the sticky directory " + directory +
           " (only its owner may replace it)";
  return "";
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
  } else if (has_extension(name, ".prom")) {
    target.format = SaveFormat::Prom;
  } else {
    message = refusal(path, "unknown format (want .csv, .json, .svg or .prom)");
    return false;
  }

  // The file that gets written: a symbolic link's target, as the replace will follow it.
  const std::string file = followed_links(path);
  struct stat link_info {};
  if (lstat(file.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode)) {
    // Still a link after as many hops as the kernel follows: a loop, which the replace would
    // silently turn into a regular file.
    message = refusal(path, std::strerror(ELOOP));
    return false;
  }
  struct stat info {};
  const bool exists = stat(file.c_str(), &info) == 0;
  if (exists) {
    if (S_ISDIR(info.st_mode)) {
      message = refusal(path, "it is a directory");
      return false;
    }
    if (access(file.c_str(), W_OK) != 0) {
      message = refusal(path, std::string("the file is not writable (") + std::strerror(errno) + ")");
      return false;
    }
    // Written in place: its directory does not matter.
    if (written_in_place(info)) return true;
  }
  const size_t file_slash = file.rfind('/');
  const std::string directory =
      file_slash == std::string::npos ? "." : file_slash == 0 ? "/" : file.substr(0, file_slash);
  struct stat directory_info {};
  if (stat(directory.c_str(), &directory_info) != 0) {
    message = refusal(path, "no directory " + directory + " (" + std::strerror(errno) + ")");
    return false;
  }
  if (!S_ISDIR(directory_info.st_mode)) {
    message = refusal(path, directory + " is not a directory");
    return false;
  }
  // Write and search: the temporary file is created there and renamed.
  if (access(directory.c_str(), W_OK | X_OK) != 0) {
    message = refusal(path, "directory " + directory + " is not writable (" +
                                std::strerror(errno) + ")");
    return false;
  }
  std::string reason = replace_refusal(file, directory, directory_info, exists ? &info : nullptr);
  if (reason.empty()) return true;
  message = refusal(path, reason);
  return false;
}
