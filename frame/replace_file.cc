#include "frame/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "frame/parent_directories.h"

std::string followed_links(const std::string& path) {
  std::string current = path;
  // As many hops as the kernel itself follows before it gives ELOOP.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    char link[4096];
    ssize_t length = readlink(current.c_str(), link, sizeof link - 1);
    if (length <= 0) return current;
    link[length] = '\0';
    if (link[0] == '/') {
      current = link;
    } else {
      size_t slash = current.rfind('/');
      current = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + link;
    }
  }
  return current;
}

// The process's umask without setting it (umask(2) would change it for every thread meanwhile).
static mode_t current_umask() {
  mode_t mask = 022;
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::strncmp(line, "Umask:", 6) == 0) {
        mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
        break;
      }
    }
    std::fclose(status);
  }
  return mask;
}

// Opens a target that is no regular file for writing in place. O_NONBLOCK makes a FIFO without
// a reader fail (ENXIO) instead of waiting for one forever; writes then block as usual.
static int open_in_place(const std::string& target) {
  int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

bool written_in_place(const struct stat& info) {
  return !S_ISREG(info.st_mode) || info.st_nlink > 1;
}

std::string temporary_pattern(const std::string& target) {
  const size_t slash = target.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  long name_max = pathconf(directory.empty() ? "." : directory.c_str(), _PC_NAME_MAX);
  if (name_max <= 0) name_max = NAME_MAX;
  // What the pattern adds to the name: the leading dot and ".XXXXXX".
  constexpr size_t added = 8;
  size_t keep = name.size();
  const size_t name_room = static_cast<size_t>(name_max) > added ? name_max - added : 0;
  if (keep > name_room) keep = name_room;
  // PATH_MAX counts the terminating NUL.
  if (directory.size() + added >= PATH_MAX) return "";
  const size_t path_room = PATH_MAX - 1 - directory.size() - added;
  if (keep > path_room) keep = path_room;
  return directory + "." + name.substr(0, keep) + ".XXXXXX";
}

// The replaced file's owner and group, as far as this process may give them (root may; another
// user may give a group it belongs to), then its mode, since a change of owner clears the
// set-id bits.
static void keep_owner_and_mode(int fd, const struct stat& info) {
  if (fchown(fd, info.st_uid, info.st_gid) != 0) fchown(fd, static_cast<uid_t>(-1), info.st_gid);
  fchmod(fd, info.st_mode & 07777);
}

bool begin_replacing(const std::string& path, ReplacingFile& out, std::string& error) {
  out = ReplacingFile{};
  out.target = followed_links(path);
  create_parent_directories(out.target);

  struct stat info {};
  const bool exists = stat(out.target.c_str(), &info) == 0;
  int fd = -1;
  if (exists && written_in_place(info)) {
    fd = open_in_place(out.target);
    out.cut_at_end = S_ISREG(info.st_mode);
  } else {
    std::string pattern = temporary_pattern(out.target);
    errno = ENAMETOOLONG;
    fd = pattern.empty() ? -1 : mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) {
      out.temporary = pattern;
      // mkstemp makes the file 0600: keep an existing file's, else what a plain create gives.
      if (exists) {
        keep_owner_and_mode(fd, info);
      } else {
        fchmod(fd, 0666 & ~current_umask());
      }
    }
  }
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  out.file = fdopen(fd, "wb");
  if (out.file == nullptr) {
    error = std::strerror(errno);
    ::close(fd);
    if (!out.temporary.empty()) unlink(out.temporary.c_str());
    out.temporary.clear();
    return false;
  }
  return true;
}

bool finish_replacing(ReplacingFile& out, std::string& error) {
  if (out.file == nullptr) {
    error = std::strerror(EBADF);
    return false;
  }
  int failure = 0;
  if (std::fflush(out.file) != 0 || std::ferror(out.file)) failure = errno != 0 ? errno : EIO;
  // Written over from the start: what is left of a longer old content goes.
  if (failure == 0 && out.cut_at_end && ftruncate(fileno(out.file), ftello(out.file)) != 0)
    failure = errno;
  // On disk before the rename: a crash must leave the old file or the new one, never an empty one.
  if (failure == 0 && !out.temporary.empty() && fsync(fileno(out.file)) != 0) failure = errno;
  if (std::fclose(out.file) != 0 && failure == 0) failure = errno;
  out.file = nullptr;
  if (failure == 0 && !out.temporary.empty() &&
      std::rename(out.temporary.c_str(), out.target.c_str()) != 0)
    failure = errno;
  if (failure != 0) {
    if (!out.temporary.empty()) unlink(out.temporary.c_str());
    out.temporary.clear();
    error = std::strerror(failure);
    return false;
  }
  out.temporary.clear();
  return true;
}

void abandon_replacing(ReplacingFile& out) {
  if (out.file != nullptr) std::fclose(out.file);
  out.file = nullptr;
  if (!out.temporary.empty()) unlink(out.temporary.c_str());
  out.temporary.clear();
}
