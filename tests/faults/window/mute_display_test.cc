// DISPLAY naming a socket that takes the connection and never says a word: the window, the
// screenshot and the logging window all give up after ten seconds with the line and the status
// of a display that cannot be opened at all. The mute sockets are where Xlib looks for display N:
// the abstract socket "/tmp/.X11-unix/XN" and the file of that name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string cannot_open = "sparkrec: cannot open display\n";

// A display number of our own, kept from X servers started meanwhile by its lock file, with a
// socket that listens and never accepts: abstract, in the file system, or none at all.
struct MuteDisplay {
  enum Kind { Abstract, File, Nothing };
  int number = -1;
  int listener = -1;
  std::string lock_file, socket_file;

  static std::string socket_path(int n) { return "/tmp/.X11-unix/X" + std::to_string(n); }

  static sockaddr_un address_of(const std::string& path, bool abstract, socklen_t& length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + (abstract ? 1 : 0), path.data(), path.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return address;
  }

  // Binds the display's socket of that kind; -1 when the name is taken.
  static int bind_socket(int n, bool abstract) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length = 0;
    const sockaddr_un address = address_of(socket_path(n), abstract, length);
    if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
  }

  bool reserve(Kind kind) {
    mkdir("/tmp/.X11-unix", 01777);
    for (int n = 300; n < 1300; ++n) {
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
      if (fd < 0) continue;
      char pid[16];
      std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(getpid()));
      const bool written = write(fd, pid, 11) == 11;
      close(fd);
      struct stat info {};
      // Free in both places, or a real server might answer after all.
      const int abstract = bind_socket(n, true);
      if (!written || abstract < 0 || lstat(socket_path(n).c_str(), &info) == 0) {
        if (abstract >= 0) close(abstract);
        unlink(lock.c_str());
        continue;
      }
      number = n;
      lock_file = lock;
      if (kind == Abstract) {
        listener = abstract;
      } else {
        close(abstract);
        if (kind == File) {
          listener = bind_socket(n, false);
          if (listener < 0) return false;
          socket_file = socket_path(n);
        }
      }
      return listener < 0 || listen(listener, 16) == 0;
    }
    return false;
  }

  ~MuteDisplay() {
    if (listener >= 0) close(listener);
    if (!socket_file.empty()) unlink(socket_file.c_str());
    if (!lock_file.empty()) unlink(lock_file.c_str());
  }
};

struct MuteCase {
  const char* name;
  MuteDisplay::Kind kind;
  std::vector<std::string> args;  // after the program; FILE is a path in the test's directory
};

TEST(MuteDisplay, AServerThatNeverAnswersIsADisplayThatCannotBeOpened) {
  using Clock = std::chrono::steady_clock;
  const MuteCase cases[] = {
      {"abstract socket", MuteDisplay::Abstract, {}},
      {"socket file", MuteDisplay::File, {}},
      {"screenshot", MuteDisplay::Abstract, {"--screenshot", "FILE"}},
      {"logging", MuteDisplay::Abstract, {"--logging", "FILE", "--interval", "0.05"}},
      {"no server at all", MuteDisplay::Nothing, {}},
  };
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  struct Run {
    const MuteCase* c;
    MuteDisplay display;
    std::string file;
    ChildProcess program;
  };
  std::list<Run> runs;  // all at once: each of them takes its ten seconds
  const Clock::time_point started = Clock::now();
  for (const MuteCase& c : cases) {
    Run& run = runs.emplace_back();
    run.c = &c;
    ASSERT_TRUE(run.display.reserve(c.kind)) << c.name << ": no free display number";
    std::vector<std::string> argv = {SPARKREC_BINARY};
    for (const std::string& arg : c.args) {
      if (arg != "FILE") {
        argv.push_back(arg);
        continue;
      }
      run.file =
          dir.file(std::to_string(runs.size()) + (c.args[0] == "--logging" ? ".csv" : ".png"));
      argv.push_back(run.file);
    }
    const std::string number = std::to_string(run.display.number);
    ASSERT_TRUE(run.program.start(argv, {{"DISPLAY", ":" + number}},
                                  {"QUILLKIT_THEME", "QUILLKIT_RENDER_MODE"}));
  }
  for (Run& run : runs) {
    SCOPED_TRACE(run.c->name);
    // Ten seconds of patience, and room for a loaded machine: a hang check, not a timing test.
    ASSERT_TRUE(run.program.wait_exit(30)) << "still waiting for the display";
    EXPECT_EQ(run.program.exit_status, 1);
    EXPECT_EQ(run.program.err, cannot_open);
    if (!run.file.empty()) {
      EXPECT_NE(access(run.file.c_str(), F_OK), 0) << "a file was made";
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  EXPECT_LT(seconds, 30.0);
}

}  // namespace
