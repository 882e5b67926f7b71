// The built program's window with standard output and standard error on pipes that stay open but
// are never read (`sparkrec --logging l.csv | sleep 600`), made as small as a pipe can be so that
// a few actions fill them: one stream until its writer waits in write(2), then actions that echo
// on the other. The window keeps taking events, closes on WM_DELETE_WINDOW at once and notices
// its X server killed, with either stream stalled first and with and without the background
// worker. Every test runs its own Xvfb, since some kill it.
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <dirent.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/signal_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"
#include "tests/support/window_places.h"
#include "tests/support/x_probe.h"
#include "tests/support/xdotool.h"
#include "tests/support/xvfb_server.h"

namespace {

constexpr const char* title = "sparkrec - tool_panels";

enum class End { DeleteWindow, ServerKilled };

struct StallCase {
  const char* name;
  End end;
  bool worker;
  int first;  // the stream filled first: 1 or 2
};

const StallCase stall_cases[] = {
    {"DeleteWindow", End::DeleteWindow, false, 1},
    {"DeleteWindowWithWorker", End::DeleteWindow, true, 1},
    {"DeleteWindowStderrFirst", End::DeleteWindow, false, 2},
    {"ServerKilled", End::ServerKilled, false, 1},
    {"ServerKilledWithWorker", End::ServerKilled, true, 1},
    {"ServerKilledStderrFirst", End::ServerKilled, false, 2},
    {"ServerKilledStderrFirstWithWorker", End::ServerKilled, true, 2},
};

void PrintTo(const StallCase& c, std::ostream* out) { *out << c.name; }

// A pipe's capacity after F_SETPIPE_SZ to one page, as read back.
int shrink_pipe(int fd) { return fcntl(fd, F_SETPIPE_SZ, 4096) > 0 ? fcntl(fd, F_GETPIPE_SZ) : -1; }

// Whether a thread of `pid` waits in write(2) on descriptor `fd` (the first fields of
// /proc/PID/task/TID/syscall: the call's number and its first argument).
bool writing_to(pid_t pid, int fd) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  const std::string call = std::to_string(SYS_write) + " 0x" + std::to_string(fd) + " ";
  bool found = false;
  if (DIR* dir = opendir(tasks.c_str())) {
    while (const dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.' &&
          read_whole_file(tasks + "/" + entry->d_name + "/syscall").starts_with(call))
        found = true;
    closedir(dir);
  }
  return found;
}

bool syscall_files_readable() {
  return access(("/proc/" + std::to_string(getpid()) + "/syscall").c_str(), R_OK) == 0 &&
         !read_whole_file("/proc/self/syscall").empty();
}

struct StalledOutput : testing::TestWithParam<StallCase> {
  XvfbServer server;
  Display* probe = nullptr;
  pid_t program = -1;
  int status = -1;
  int out_read = -1, err_read = -1;  // held open, never read
  Window window = 0;
  TempDir dir;

  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    probe = XOpenDisplay(server.display_name.c_str());
    ASSERT_NE(probe, nullptr);
    install_counting_x_error_handler();
  }
  void TearDown() override {
    if (program > 0 && status == -1) {
      kill(program, SIGKILL);
      waitpid(program, nullptr, 0);
    }
    for (int fd : {out_read, err_read})
      if (fd >= 0) close(fd);
    if (probe) XCloseDisplay(probe);
    server.stop();
  }

  bool ended() {
    if (status != -1) return true;
    int raw = 0;
    if (waitpid(program, &raw, WNOHANG) != program) return false;
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return true;
  }

  void launch(const std::vector<std::string>& args) {
    int out[2], err[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    ASSERT_EQ(shrink_pipe(out[1]), 4096);
    ASSERT_EQ(shrink_pipe(err[1]), 4096);
    std::vector<std::string> argv = {SPARKREC_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const std::string display = server.display_name;
    const pid_t parent = getpid();
    program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      dup2(out[1], 1);
      dup2(err[1], 2);
      setenv("DISPLAY", display.c_str(), 1);
      for (const char* name :
           {"QUILLKIT_THEME", "QUILLKIT_RENDER_MODE", "QUILLKIT_ROUNDED", "QUILLKIT_NO_CACHE"})
        unsetenv(name);
      execv(pointers[0], pointers.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    out_read = out[0];
    err_read = err[0];
  }

  void wait_for_window() {
    ASSERT_TRUE(wait_until([&] {
      window = find_window_by_name(probe, title);
      return (window && window_viewable(probe, window)) || ended();
    })) << "no window";
    ASSERT_FALSE(ended()) << "ended with " << status;
    ASSERT_TRUE(wait_until([&] { return window_has_drawing(probe, window); }));
  }

  void user(const std::vector<std::string>& args) { ASSERT_EQ(xdotool(args), ""); }
};

TEST_P(StalledOutput, TheWindowNeverWaitsForItsReaders) {
  const StallCase& c = GetParam();
  if (!syscall_files_readable()) GTEST_SKIP() << "no /proc/PID/syscall on this kernel";
  ScopedEnv display("DISPLAY", server.display_name.c_str());  // for xdotool
  if (c.worker)
    launch({"--logging", dir.file("events.csv"), "--interval", "0.05"});
  else
    launch({});
  wait_for_window();
  const std::string id = std::to_string(window);
  const std::vector<std::string> echo_on_stdout = {
      "mousemove", "--window", id, std::to_string(example_x), std::to_string(buttons_y),
      "click", "--repeat", "20", "--delay", "5", "1"};
  // A PID of 0 is refused with a line each time Return is pressed.
  const std::vector<std::string> echo_on_stderr = {
      "mousemove", "--window", id, std::to_string(pid_x), std::to_string(pid_y), "click", "1",
      "key", "--repeat", "150", "--delay", "2", "0", "Return"};
  user(c.first == 1 ? echo_on_stdout : echo_on_stderr);
  ASSERT_TRUE(wait_until([&] { return writing_to(program, c.first) || ended(); }))
      << "nothing waits to write to descriptor " << c.first;
  const int second = c.first == 1 ? err_read : out_read;
  int unread_before = 0, unread_after = 0;
  ASSERT_EQ(ioctl(second, FIONREAD, &unread_before), 0);
  user(c.first == 1 ? echo_on_stderr : echo_on_stdout);
  // Still taking events: a key typed into the PID field reaches it and is drawn.
  const Capture before = capture_window(probe, window);
  user({"mousemove", "--window", id, std::to_string(pid_x), std::to_string(pid_y), "click", "1",
        "key", "BackSpace"});
  ASSERT_TRUE(wait_until([&] { return capture_window(probe, window) != before || ended(); }))
      << "the window no longer redraws";
  ASSERT_FALSE(ended());
  // The echo keeps its order: nothing of the second stream passed the stalled first.
  ASSERT_EQ(ioctl(second, FIONREAD, &unread_after), 0);
  EXPECT_EQ(unread_after, unread_before);

  const auto asked = std::chrono::steady_clock::now();
  if (c.end == End::DeleteWindow) {
    send_delete_window(probe, window);
  } else {
    XCloseDisplay(probe);
    probe = nullptr;
    ASSERT_EQ(signal_process(server.pid, SIGKILL), 0);
  }
  ASSERT_TRUE(wait_until([&] { return ended(); }, 30)) << "still running";
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
  // The echo still queued gets half a second to leave, and nobody takes it.
  EXPECT_LT(seconds, 3.0);
  EXPECT_EQ(status, c.end == End::DeleteWindow ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Ends, StalledOutput, testing::ValuesIn(stall_cases),
                         [](const testing::TestParamInfo<StallCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
