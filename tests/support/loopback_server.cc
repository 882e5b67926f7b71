/*
 * Starts a server process on a loopback port, polls it over HTTP until it answers, and stops it
 * again. A port is found by binding a socket to port 0 and reading back the kernel's choice; the
 * server start closes that socket before the launch, while the silent listener keeps its own open.
 * Each start attempt picks a new port and fills it into a fresh copy of the arguments.
 */
#include "tests/support/loopback_server.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>

#include "tests/support/external_tools.h"
#include "tests/support/signal_process.h"
#include "tests/support/wait_until.h"

namespace {

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

int bound_socket(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  // Port 0 lets the kernel choose, so the number is known only after getsockname has overwritten
  // the address.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

// libcurl takes a return value other than the size it delivered as a write error and aborts the
// transfer.
size_t append_body(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

}  // namespace

int free_loopback_port() {
  int port = 0;
  const int fd = bound_socket(port);
  if (fd < 0) return 0;
  close(fd);
  return port;
}

long http_get(const std::string& url, std::string& body, double timeout_seconds) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  body.clear();
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return 0;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_seconds * 1000));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  long status = 0;
  // A failed or timed-out transfer leaves the status 0, though the body may already hold part of
  // an answer.
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  return status;
}

bool LoopbackServer::start(const std::vector<std::string>& argv, const std::string& ready_path,
                           double timeout_seconds) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    port = free_loopback_port();
    if (port == 0) {
      failure = "no free loopback port";
      return false;
    }
    std::vector<std::string> args = argv;
    if (args[0].find('/') == std::string::npos) args[0] = find_tool(args[0]);
    for (std::string& arg : args)
      for (size_t at; (at = arg.find("{PORT}")) != std::string::npos;)
        arg.replace(at, 6, std::to_string(port));
    if (!process.start(args)) {
      failure = process.start_error;
      return false;
    }
    std::string body;
    // This is also true when the process has ended, so running() is asked again below to tell the
    // two cases apart.
    const bool ready =
        wait_until([&] { return !process.running() || http_get(url(ready_path), body, 2) == 200; },
                   timeout_seconds);
    if (ready && process.running()) return true;
    failure = ready ? args[0] + " ended at start: " + process.err
                    : args[0] + " not ready within " + std::to_string(timeout_seconds) + " s";
    stop();
    // Only a server that ended early gets another attempt, three in all; one that timed out would
    // just use up the same wait again.
    if (!ready) return false;
  }
  return false;
}

std::string LoopbackServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

void LoopbackServer::stop() {
  if (process.pid > 0 && process.running()) {
    signal_process(process.pid, SIGTERM);
    process.wait_exit(30);
  }
  process.kill_and_reap();
}

bool SilentListener::open() {
  // The descriptor is stored before listen is tried, so the destructor closes it even when listen
  // fails.
  fd = bound_socket(port);
  return fd >= 0 && listen(fd, 16) == 0;
}

SilentListener::~SilentListener() {
  if (fd >= 0) close(fd);
}
