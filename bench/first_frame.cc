// first_frame: how long a program takes from exec to its first complete frame, and how much
// memory its process holds then, measured from the outside on a private Xvfb.
//
// One run: note the time, spawn the program (posix_spawn returns once it has exec'd), poll the
// root's children until a top-level window with the given title is viewable, then read the
// window's pixels as fast as the server answers (MIT-SHM when there is, else XGetImage). Every
// change of the picture is noted with the times around the capture that saw it. The run has settled
// when the picture and the process's CPU time have both stayed the same for --settle-ms; the last
// picture is the final one. The first complete frame is the earliest capture that equals the final
// picture: it was complete by the time that capture's reply arrived (the figure printed), and
// it was not yet complete when the request of the capture before it was sent (the resolution
// printed is the distance between the two). Then VmRSS and VmHWM are read from the process's
// status file, the window is closed with WM_DELETE_WINDOW, the way a window manager asks, and
// the process is reaped.
//
// Usage: first_frame [--runs N] [--warmup N] [--title TITLE] [--settle-ms MS] [--timeout S]
//                    [--gap-us US] [--final-ppm FILE] -- PROGRAM [ARGS...]
// --gap-us pauses between captures, to show what the polling costs the program (nothing
// measurable through MIT-SHM); --final-ppm keeps the last run's final picture for a person.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if FIRST_FRAME_XSHM
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#endif

#include "tests/support/x_probe.h"
#include "tests/support/xvfb_server.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Options {
  int runs = 10;
  int warmup = 1;  // runs made first and not counted: cold file caches say nothing of the program
  std::string title = "sparkrec - tool_panels";
  double settle_ms = 300;
  double timeout_s = 30;
  int gap_us = 0;  // pause between captures, to see what the polling itself costs the program
  std::string final_ppm;
  std::vector<std::string> argv;
};

struct RunFigures {
  std::string error;         // empty: the run is good
  double mapped_ms = 0;      // the first poll that saw the window viewable
  double complete_ms = 0;    // reply of the first capture equal to the final picture
  double resolution_ms = 0;  // complete_ms less the request time of the capture before it
  int pictures = 0;          // changes of the picture seen, the first capture included
  int captures = 0;
  double capture_ms = 0;  // mean time of one capture
  long rss_kb = -1;
  long hwm_kb = -1;
  int exit_status = -1;        // exit code, or 128 + signal
  bool shared_memory = false;  // the pixels came through MIT-SHM
};

bool parse_options(int argc, char** argv, Options& options) {
  int i = 1;
  auto value = [&](const char* name) -> const char* {
    if (i + 1 >= argc) {
      std::fprintf(stderr, "first_frame: %s needs a value\n", name);
      std::exit(2);
    }
    return argv[++i];
  };
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--runs") {
      options.runs = std::atoi(value("--runs"));
    } else if (arg == "--warmup") {
      options.warmup = std::atoi(value("--warmup"));
    } else if (arg == "--title") {
      options.title = value("--title");
    } else if (arg == "--settle-ms") {
      options.settle_ms = std::atof(value("--settle-ms"));
    } else if (arg == "--timeout") {
      options.timeout_s = std::atof(value("--timeout"));
    } else if (arg == "--gap-us") {
      options.gap_us = std::atoi(value("--gap-us"));
    } else if (arg == "--final-ppm") {
      options.final_ppm = value("--final-ppm");
    } else {
      std::fprintf(stderr, "first_frame: unknown option %s\n", arg.c_str());
      return false;
    }
  }
  for (; i < argc; ++i) options.argv.emplace_back(argv[i]);
  return !options.argv.empty() && options.runs > 0 && options.warmup >= 0;
}

// Standard input and output go to /dev/null (sparkrec prints its example recording there);
// standard error stays, so that a program's complaint is seen.
pid_t spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// utime + stime of the whole process, in clock ticks; -1 once it is gone.
long cpu_ticks(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char line[1024];
  ssize_t n = read(fd, line, sizeof line - 1);
  close(fd);
  if (n <= 0) return -1;
  line[n] = '\0';
  const char* p = std::strrchr(line, ')');
  if (p == nullptr) return -1;
  // From the state, field 3, to utime and stime, fields 14 and 15.
  p += 2;
  for (int field = 3; field < 14 && p != nullptr; ++field) {
    p = std::strchr(p, ' ');
    if (p != nullptr) ++p;
  }
  if (p == nullptr) return -1;
  char* end = nullptr;
  long utime = std::strtol(p, &end, 10);
  long stime = std::strtol(end, nullptr, 10);
  return utime + stime;
}

void read_memory(pid_t pid, long& rss_kb, long& hwm_kb) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  FILE* file = std::fopen(path, "re");
  if (file == nullptr) return;
  char line[512];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::strncmp(line, "VmRSS:", 6) == 0) rss_kb = std::atol(line + 6);
    if (std::strncmp(line, "VmHWM:", 6) == 0) hwm_kb = std::atol(line + 6);
  }
  std::fclose(file);
}

// Waits for the child's end; kills it after `timeout_s`. Returns the exit status.
int reap(pid_t pid, double timeout_s) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(timeout_s);
  int status = 0;
  while (true) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return -1;
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return 128 + SIGKILL;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool exited(pid_t pid, int& status_out) {
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) != pid) return false;
  status_out = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

uint64_t hash_pixels(const XImage* image) {
  // FNV-1a over 64-bit words in four lanes, which the processor runs side by side; only ever
  // compared with the hashes of other pictures of the same window.
  const char* data = image->data;
  const size_t bytes = static_cast<size_t>(image->bytes_per_line) * image->height;
  uint64_t h[4] = {1469598103934665603ull, 1469598103934665603ull ^ 1, 1469598103934665603ull ^ 2,
                   1469598103934665603ull ^ 3};
  size_t i = 0;
  for (; i + 32 <= bytes; i += 32)
    for (int lane = 0; lane < 4; ++lane) {
      uint64_t word;
      std::memcpy(&word, data + i + 8 * lane, 8);
      h[lane] = (h[lane] ^ word) * 1099511628211ull;
    }
  for (; i < bytes; ++i) h[0] = (h[0] ^ static_cast<unsigned char>(data[i])) * 1099511628211ull;
  return h[0] ^ (h[1] * 3) ^ (h[2] * 5) ^ (h[3] * 7);
}

bool same_pixels(const XImage* a, const XImage* b) {
  return a->bytes_per_line == b->bytes_per_line && a->height == b->height &&
         std::memcmp(a->data, b->data, static_cast<size_t>(a->bytes_per_line) * a->height) == 0;
}

// Two buffers of the screen's size shared with the server through MIT-SHM, which then writes a
// window's pixels straight into them: that holds the single-threaded server far less long than
// sending them through the socket, time the measured program might otherwise spend waiting.
// Made and touched once before the first run, so that none of it falls inside a run.
struct SharedBuffers {
  bool ready = false;
  size_t bytes = 0;
#if FIRST_FRAME_XSHM
  XShmSegmentInfo segments[2]{};
#endif

  void attach(Display* display) {
#if FIRST_FRAME_XSHM
    if (!XShmQueryExtension(display)) return;
    const int screen = DefaultScreen(display);
    bytes = static_cast<size_t>(DisplayWidth(display, screen)) * DisplayHeight(display, screen) * 4;
    for (XShmSegmentInfo& segment : segments) {
      segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
      if (segment.shmid < 0) return;
      void* address = shmat(segment.shmid, nullptr, 0);
      // Gone from the system as soon as both sides have let go of it.
      shmctl(segment.shmid, IPC_RMID, nullptr);
      if (address == reinterpret_cast<void*>(-1)) return;
      segment.shmaddr = static_cast<char*>(address);
      std::memset(segment.shmaddr, 0, bytes);
      segment.readOnly = False;
      if (!XShmAttach(display, &segment)) return;
    }
    XSync(display, False);
    ready = x_error_count() == 0;
#else
    (void)display;
#endif
  }

  void detach(Display* display) {
#if FIRST_FRAME_XSHM
    for (XShmSegmentInfo& segment : segments)
      if (segment.shmaddr != nullptr) {
        XShmDetach(display, &segment);
        XSync(display, False);
        shmdt(segment.shmaddr);
      }
#else
    (void)display;
#endif
  }
};

// The last two pictures of a window: `latest`, the last that differed from the one before it,
// and a scratch picture for the next read. A read that shows something new swaps the two, so
// no picture is ever copied.
class WindowReader {
 public:
  WindowReader(Display* display, Window window, const XWindowAttributes& attributes,
               SharedBuffers& buffers)
      : display_(display),
        window_(window),
        width_(static_cast<unsigned>(attributes.width)),
        height_(static_cast<unsigned>(attributes.height)) {
#if FIRST_FRAME_XSHM
    if (!buffers.ready) return;
    for (int i = 0; i < 2; ++i) {
      XShmSegmentInfo& segment = buffers.segments[i];
      images_[i] =
          XShmCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth),
                          ZPixmap, segment.shmaddr, &segment, width_, height_);
    }
    shared_ = images_[0] && images_[1] &&
              static_cast<size_t>(images_[0]->bytes_per_line) * height_ <= buffers.bytes;
    if (!shared_) release();
#else
    (void)buffers;
#endif
  }

  ~WindowReader() { release(); }
  WindowReader(const WindowReader&) = delete;
  WindowReader& operator=(const WindowReader&) = delete;

  // Into the scratch picture. False when the window could not be read (it went away, or grew).
  bool read() {
    const int scratch = 1 - latest_;
#if FIRST_FRAME_XSHM
    if (shared_) return XShmGetImage(display_, window_, images_[scratch], 0, 0, AllPlanes);
#endif
    // A fresh image each time: XGetSubImage into a kept one copies pixel by pixel, which costs
    // more than the transfer itself.
    if (images_[scratch] != nullptr) XDestroyImage(images_[scratch]);
    images_[scratch] = XGetImage(display_, window_, 0, 0, width_, height_, AllPlanes, ZPixmap);
    return images_[scratch] != nullptr;
  }

  // The picture just read differs from `latest` (or is the first); it then becomes `latest`.
  bool keep_if_new() {
    const int scratch = 1 - latest_;
    if (has_latest_ && same_pixels(images_[scratch], images_[latest_])) return false;
    latest_ = scratch;
    has_latest_ = true;
    return true;
  }

  const XImage* latest() const { return images_[latest_]; }
  bool shared() const { return shared_; }

 private:
  void release() {
    // An image made by XShmCreateImage frees only itself.
    for (XImage*& image : images_)
      if (image != nullptr) {
        XDestroyImage(image);
        image = nullptr;
      }
  }

  Display* display_;
  Window window_;
  unsigned width_;
  unsigned height_;
  XImage* images_[2] = {nullptr, nullptr};
  int latest_ = 0;
  bool has_latest_ = false;
  bool shared_ = false;
};

void save_ppm(const XImage* image, const std::string& path) {
  Capture capture;
  capture.width = image->width;
  capture.height = image->height;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x)
      capture.pixels.push_back(
          static_cast<uint32_t>(XGetPixel(const_cast<XImage*>(image), x, y) & 0xFFFFFF));
  if (!write_ppm(capture, path))
    std::fprintf(stderr, "first_frame: cannot write %s\n", path.c_str());
}

// One change of the picture: what it looked like and the times around the capture that saw it.
struct Change {
  uint64_t hash;
  Clock::time_point reply;          // the capture's reply had arrived
  Clock::time_point prior_request;  // the previous capture (or poll) was sent
};

RunFigures measure_once(Display* display, SharedBuffers& buffers, const Options& options,
                        bool keep_picture) {
  RunFigures figures;
  const auto deadline = Clock::now() + std::chrono::duration<double>(options.timeout_s);
  const Clock::time_point start = Clock::now();
  const pid_t pid = spawn(options.argv);
  if (pid < 0) {
    figures.error = "cannot start " + options.argv[0];
    return figures;
  }

  // Until the window is there and viewable: cheap queries only, so the server stays free for
  // the program.
  Window window = 0;
  Clock::time_point last_unseen = start;
  while (true) {
    const Clock::time_point request = Clock::now();
    if (window == 0) window = find_window_by_name(display, options.title);
    if (window != 0 && window_viewable(display, window)) {
      figures.mapped_ms = ms_between(start, Clock::now());
      break;
    }
    last_unseen = request;
    if (exited(pid, figures.exit_status)) {
      figures.error = "the program ended before its window appeared";
      return figures;
    }
    if (Clock::now() >= deadline) {
      figures.error = "no viewable window titled \"" + options.title + "\"";
      kill(pid, SIGKILL);
      reap(pid, 10);
      return figures;
    }
  }

  XWindowAttributes attributes;
  XGetWindowAttributes(display, window, &attributes);
  WindowReader reader(display, window, attributes, buffers);
  figures.shared_memory = reader.shared();

  std::vector<Change> changes;
  Clock::time_point prior_request = last_unseen;
  Clock::time_point last_activity = start;
  long ticks = cpu_ticks(pid);
  double capture_ms_total = 0;
  while (true) {
    const Clock::time_point request = Clock::now();
    const bool read = reader.read();
    const Clock::time_point reply = Clock::now();
    if (!read) {
      figures.error = "the window could no longer be read";
      break;
    }
    ++figures.captures;
    capture_ms_total += ms_between(request, reply);
    if (reader.keep_if_new()) {
      changes.push_back({hash_pixels(reader.latest()), reply, prior_request});
      last_activity = reply;
    }
    prior_request = request;

    // Busy without drawing (loading, computing) is not settled either.
    const long now_ticks = cpu_ticks(pid);
    if (now_ticks != ticks) {
      ticks = now_ticks;
      last_activity = reply;
    }
    if (ms_between(last_activity, reply) >= options.settle_ms) break;
    if (reply >= deadline) {
      figures.error = "the picture never settled";
      break;
    }
    if (options.gap_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(options.gap_us));
  }

  if (figures.error.empty()) {
    const uint64_t final_hash = changes.back().hash;
    for (const Change& change : changes)
      if (change.hash == final_hash) {
        figures.complete_ms = ms_between(start, change.reply);
        figures.resolution_ms = ms_between(change.prior_request, change.reply);
        break;
      }
    figures.pictures = static_cast<int>(changes.size());
    figures.capture_ms = capture_ms_total / figures.captures;
    read_memory(pid, figures.rss_kb, figures.hwm_kb);
    if (keep_picture && !options.final_ppm.empty()) save_ppm(reader.latest(), options.final_ppm);
  }

  send_delete_window(display, window);
  figures.exit_status = reap(pid, 10);
  if (figures.error.empty() && figures.exit_status != 0)
    figures.error = "exit status " + std::to_string(figures.exit_status) + " after the close";
  return figures;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double minimum(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::fputs(
        "usage: first_frame [--runs N] [--warmup N] [--title TITLE] [--settle-ms MS] "
        "[--timeout S] [--gap-us US] [--final-ppm FILE] -- PROGRAM [ARGS...]\n",
        stderr);
    return 2;
  }
  XvfbServer server;
  std::string error;
  if (!server.start(error)) {
    std::fprintf(stderr, "first_frame: %s\n", error.c_str());
    return 1;
  }
  setenv("DISPLAY", server.display_name.c_str(), 1);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("first_frame: cannot open the private display\n", stderr);
    return 1;
  }
  // Without MIT-SHM each capture allocates and frees a picture of some MB: keep it on the heap,
  // not in fresh mappings whose pages fault in on every capture.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  // A window that goes away under a query is an answer, not a reason to stop.
  install_counting_x_error_handler();
  SharedBuffers buffers;
  buffers.attach(display);

  std::printf("first_frame: %d runs (after %d not counted) of", options.runs, options.warmup);
  for (const std::string& a : options.argv) std::printf(" %s", a.c_str());
  std::printf("\n%4s %10s %12s %8s %9s %9s %11s %9s %9s %5s\n", "run", "mapped_ms", "complete_ms",
              "res_ms", "pictures", "captures", "capture_ms", "VmRSS_MB", "VmHWM_MB", "exit");

  std::vector<double> mapped, complete, resolution, rss, hwm, capture;
  int failed = 0;
  bool shared_memory = false;
  for (int run = -options.warmup; run < options.runs; ++run) {
    RunFigures f = measure_once(display, buffers, options, run == options.runs - 1);
    if (run < 0) continue;
    if (!f.error.empty()) {
      ++failed;
      std::printf("%4d failed: %s\n", run + 1, f.error.c_str());
      continue;
    }
    std::printf("%4d %10.2f %12.2f %8.2f %9d %9d %11.3f %9.2f %9.2f %5d\n", run + 1, f.mapped_ms,
                f.complete_ms, f.resolution_ms, f.pictures, f.captures, f.capture_ms,
                f.rss_kb / 1024.0, f.hwm_kb / 1024.0, f.exit_status);
    shared_memory = f.shared_memory;
    mapped.push_back(f.mapped_ms);
    complete.push_back(f.complete_ms);
    resolution.push_back(f.resolution_ms);
    capture.push_back(f.capture_ms);
    rss.push_back(f.rss_kb / 1024.0);
    hwm.push_back(f.hwm_kb / 1024.0);
    std::fflush(stdout);
  }
  buffers.detach(display);
  XCloseDisplay(display);
  server.stop();
  if (complete.empty()) {
    std::printf("summary runs=0 failed=%d\n", failed);
    return 1;
  }
  // One line for scripts: key=value, milliseconds and MiB.
  std::printf(
      "summary runs=%zu failed=%d complete_ms_median=%.2f complete_ms_min=%.2f "
      "mapped_ms_median=%.2f resolution_ms_median=%.2f capture_ms_median=%.3f "
      "rss_mb_median=%.2f rss_mb_min=%.2f hwm_mb_median=%.2f capture=%s\n",
      complete.size(), failed, median(complete), minimum(complete), median(mapped),
      median(resolution), median(capture), median(rss), minimum(rss), median(hwm),
      shared_memory ? "shm" : "getimage");
  return failed == 0 ? 0 : 1;
}
