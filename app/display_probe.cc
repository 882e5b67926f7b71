// The name is read as Xlib (through libxcb) reads it: [protocol/][host]:display[.screen], or the
// path of a socket. A local display is tried as the abstract socket "/tmp/.X11-unix/XN" first,
// then as that file, then as TCP on localhost; a host is reached by TCP on port 6000 + N.
#include "app/display_probe.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

int milliseconds_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

int poll_until(pollfd& p, Clock::time_point deadline) {
  int ready;
  while ((ready = poll(&p, 1, milliseconds_left(deadline))) < 0 && errno == EINTR) {
  }
  return ready;
}

enum class Reached { Connected, Absent, Silent };

// Connects the non-blocking `fd` by the deadline. Absent: nothing listens there, or the attempt
// failed for a reason Xlib will report itself.
Reached connect_by(int fd, const sockaddr* address, socklen_t length, Clock::time_point deadline) {
  while (connect(fd, address, length) != 0) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {  // a Unix socket whose queue is full: it may still take us
      if (milliseconds_left(deadline) == 0) return Reached::Silent;
      poll(nullptr, 0, 10);
      continue;
    }
    if (errno != EINPROGRESS) return Reached::Absent;
    pollfd p{fd, POLLOUT, 0};
    if (poll_until(p, deadline) == 0) return Reached::Silent;
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
      return Reached::Absent;
    return Reached::Connected;
  }
  return Reached::Connected;
}

// The connection setup without authorisation, in our byte order: protocol 11.0. A server that
// wants a cookie still answers it, with a refusal.
bool answers_setup(int fd, Clock::time_point deadline) {
  const uint16_t one = 1;
  uint8_t first = 0;
  std::memcpy(&first, &one, 1);
  uint8_t setup[12] = {};
  setup[0] = first == 1 ? 'l' : 'B';
  const uint16_t major = 11;
  std::memcpy(setup + 2, &major, 2);
  if (send(fd, setup, sizeof setup, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof setup))
    return true;  // closed on us: Xlib finds that out at once
  pollfd p{fd, POLLIN, 0};
  return poll_until(p, deadline) != 0;  // a reply, a hang-up or an error: anything but silence
}

Reached probe_address(int family, const sockaddr* address, socklen_t length,
                      Clock::time_point deadline, bool& answered) {
  const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Reached::Absent;
  const Reached reached = connect_by(fd, address, length, deadline);
  if (reached == Reached::Silent) answered = false;
  if (reached == Reached::Connected) answered = answers_setup(fd, deadline);
  close(fd);
  return reached;
}

Reached probe_unix(const std::string& path, bool abstract, Clock::time_point deadline,
                   bool& answered) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t lead = abstract ? 1 : 0;  // an abstract name starts with a NUL byte
  if (path.size() + lead >= sizeof address.sun_path) return Reached::Absent;
  std::memcpy(address.sun_path + lead, path.data(), path.size());
  const socklen_t length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + lead + path.size() + !abstract);
  return probe_address(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length, deadline,
                       answered);
}

Reached probe_tcp(const std::string& host, int display, const std::string& protocol,
                  Clock::time_point deadline, bool& answered) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_family = protocol == "inet" ? AF_INET : protocol == "inet6" ? AF_INET6 : AF_UNSPEC;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(6000 + display);
  if (getaddrinfo(host.empty() ? "localhost" : host.c_str(), port.c_str(), &hints, &found) != 0)
    return Reached::Absent;
  Reached reached = Reached::Absent;
  for (addrinfo* a = found; a != nullptr && reached == Reached::Absent; a = a->ai_next)
    reached = probe_address(a->ai_family, a->ai_addr, a->ai_addrlen, deadline, answered);
  freeaddrinfo(found);
  return reached;
}

// "N" or "N.S": the display number N, or -1.
int display_number(const std::string& text) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return -1;
  char* end = nullptr;
  const long number = std::strtol(text.c_str(), &end, 10);
  if (*end == '.') {
    char* screen_end = nullptr;
    std::strtol(end + 1, &screen_end, 10);
    if (screen_end == end + 1 || *screen_end != '\0') return -1;
  } else if (*end != '\0') {
    return -1;
  }
  return number < 59535 ? static_cast<int>(number) : -1;  // beyond, no TCP port is left
}

bool is_tcp(const std::string& protocol) {
  return protocol == "tcp" || protocol == "inet" || protocol == "inet6";
}

}  // namespace

bool display_answers(const char* name, int timeout_ms) {
  if (name == nullptr || *name == '\0') return true;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  bool answered = true;
  std::string text = name;

  // The path of a socket, perhaps with ".screen" after it.
  if (text[0] == '/') {
    struct stat info {};
    std::string path = text;
    if (stat(path.c_str(), &info) != 0) {
      const size_t dot = path.rfind('.');
      if (dot != std::string::npos) path.erase(dot);
      if (stat(path.c_str(), &info) != 0) path.clear();
    }
    if (!path.empty()) {
      if (S_ISSOCK(info.st_mode)) probe_unix(path, false, deadline, answered);
      return answered;
    }
  }

  std::string protocol;
  if (const size_t slash = text.rfind('/'); slash != std::string::npos) {
    protocol = text.substr(0, slash);
    text.erase(0, slash + 1);
  }
  if (!protocol.empty() && protocol != "unix" && !is_tcp(protocol)) return true;
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return true;
  std::string host = text.substr(0, colon);
  const int display = display_number(text.substr(colon + 1));
  if (display < 0 || (!host.empty() && host.back() == ':')) return true;  // DECnet: Xlib's say
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);

  const bool local = !is_tcp(protocol) && (host.empty() || host == "unix" || protocol == "unix");
  if (!local) {
    probe_tcp(host, display, protocol, deadline, answered);
    return answered;
  }
  const std::string socket_path = "/tmp/.X11-unix/X" + std::to_string(display);
  if (probe_unix(socket_path, true, deadline, answered) != Reached::Absent) return answered;
  if (probe_unix(socket_path, false, deadline, answered) != Reached::Absent) return answered;
  if (protocol.empty() && host.empty()) probe_tcp("", display, "", deadline, answered);
  return answered;
}
