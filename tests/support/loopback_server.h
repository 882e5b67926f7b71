// Debian's own servers (prometheus, prometheus-pushgateway, prometheus-node-exporter) started
// by a test on a loopback port it picks, asked over HTTP, and stopped again by their pid: none
// outlives its test. Also a listening socket that never answers, for the time bounds.
#pragma once

#include <string>
#include <vector>

#include "tests/support/child_process.h"

// A port on 127.0.0.1 that nothing listens on at the moment (the kernel's choice); 0 if none.
int free_loopback_port();

// GET `url` (no proxy), its body in `body`; the HTTP status, or 0 when none came.
long http_get(const std::string& url, std::string& body, double timeout_seconds = 10);

struct LoopbackServer {
  int port = 0;
  ChildProcess process;
  std::string failure;  // why start() failed

  // Starts `argv`, each "{PORT}" in it replaced by the picked port, and waits until GET
  // /-/ready (or `ready_path`) answers 200, at most `timeout_seconds`. A server that ends
  // first (another program took the port between the pick and its start) is tried on a new port.
  bool start(const std::vector<std::string>& argv, const std::string& ready_path = "/-/ready",
             double timeout_seconds = 120);
  std::string url(const std::string& path) const;
  // SIGTERM, then the wait; SIGKILL for one that does not end within 30 s.
  void stop();
  ~LoopbackServer() { stop(); }
};

// Listens on a loopback port and never accepts: a connection is made by the kernel and then
// never answered.
struct SilentListener {
  int fd = -1;
  int port = 0;
  bool open();
  ~SilentListener();
};
