#include "frame/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

bool begin_replacing(const std::string& path, ReplacingFile& out, std::string& error) {
  out = ReplacingFile{};
  out.target = followed_links(path);
  create_parent_directories(out.target);

  struct stat info {};
  const bool exists = stat(out.target.c_str(), &info) == 0;
  int fd = -1;
  if (exists && !S_ISREG(info.st_mode)) {
    fd = open_in_place(out.target);
  } else {
    size_t slash = out.target.rfind('/');
    std::string directory = slash == std::string::npos ? "" : out.target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? out.target : out.target.substr(slash + 1);
    std::string pattern = directory + "." + name + ".XXXXXX";
    fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) {
      out.temporary = pattern;
      // mkstemp makes the file 0600: keep an existing file's mode, else what a plain create gives.
      mode_t mode = exists ? (info.st_mode & 07777) : (0666 & ~current_umask());
      fchmod(fd, mode);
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
