// A private X server for one test or benchmark process. Xvfb picks a free display number itself
// (-displayfd) and writes it once it accepts connections, so parallel tests never collide and
// never touch the developer's own display. The server dies with the process that started it.
#pragma once

#include <sys/types.h>

#include <string>

struct XvfbServer {
  pid_t pid = -1;
  pid_t owner = -1;          // the process that started it; a forked child never stops it
  std::string display_name;  // ":N" once started
  int depth = 24;            // bits per pixel of the screen; 16 for a display without soft boxes

  // Starts /usr/bin/Xvfb with a 1280x1024 screen of `depth` and waits until it is ready.
  bool start(std::string& error);
  // Terminates and reaps the server; safe to call twice, and does nothing in another process
  // (a test's forked child that ends with exit() runs this destructor too).
  void stop();
  ~XvfbServer() { stop(); }
};
