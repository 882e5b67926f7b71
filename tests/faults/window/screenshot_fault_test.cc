// The built program's --screenshot under hostile conditions: a full file system under an existing
// good file, screens of 8 and 16 bits, the X server killed the moment the file is there, and a
// window uncovered while the capture retries. Every test runs its own Xvfb, since some of them
// need another depth and one kills it.
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frame/png_writer.h"
#include "frame/themes.h"
#include "tests/frame/png_decode.h"
#include "tests/support/child_process.h"
#include "tests/support/in_child.h"
#include "tests/support/run_program.h"
#include "tests/support/signal_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_probe.h"
#include "tests/support/xvfb_server.h"

namespace {

constexpr const char* title = "sparkrec - tool_panels";
const std::vector<std::string> look_variables = {"QUILLKIT_THEME", "QUILLKIT_RENDER_MODE",
                                                 "QUILLKIT_ROUNDED", "QUILLKIT_NO_CACHE"};

// A screenshot run on a server of its own, with a probe connection to look at the window.
struct ScreenshotRun {
  XvfbServer server;
  Display* probe = nullptr;
  ChildProcess program;
  Window window = 0;

  bool start_server(int depth, std::string& error) {
    server.depth = depth;
    if (!server.start(error)) return false;
    probe = XOpenDisplay(server.display_name.c_str());
    if (probe == nullptr) error = "cannot open " + server.display_name;
    install_counting_x_error_handler();  // the window goes away under the probe's queries
    return probe != nullptr;
  }
  void close_probe() {
    if (probe) XCloseDisplay(probe);
    probe = nullptr;
  }
  ~ScreenshotRun() {
    program.kill_and_reap();
    close_probe();
    server.stop();
  }

  bool launch(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {SPARKREC_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return program.start(argv, {{"DISPLAY", server.display_name}}, look_variables);
  }

  // Until the window is mapped and shows more than its background.
  bool wait_for_window() {
    return wait_until([&] {
             window = find_window_by_name(probe, title);
             return (window && window_viewable(probe, window)) || !program.running();
           }) &&
           program.running() && wait_until([&] { return window_has_drawing(probe, window); });
  }
};

// ---- A capture from outside: xwd, decoded here -------------------------------------------------

uint32_t big_endian_32(const std::string& bytes, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t big_endian_16(const std::string& bytes, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
uint8_t component_8(uint16_t component) {
  return static_cast<uint8_t>((component * 255u + 32767u) / 65535u);
}

struct XwdPicture {
  bool ok = false;
  int width = 0, height = 0, depth = 0, visual_class = -1;
  std::vector<uint8_t> rgb;
};

// An XWD file (version 7): a big-endian header of 25 words and the window's name, the colormap
// entries xwd asked the server for, then the ZPixmap rows in the server's byte order. The colours
// are the colormap's: split by the masks for TrueColor and DirectColor, by index otherwise.
XwdPicture decode_xwd(const std::string& file) {
  XwdPicture picture;
  if (file.size() < 100) return picture;
  std::array<uint32_t, 25> h{};
  for (size_t i = 0; i < h.size(); ++i) h[i] = big_endian_32(file, 4 * i);
  const uint32_t header_size = h[0], version = h[1], format = h[2], depth = h[3], width = h[4],
                 height = h[5], byte_order = h[7], bits_per_pixel = h[11], bytes_per_line = h[12],
                 visual_class = h[13], ncolors = h[19];
  const std::array<uint32_t, 3> masks = {h[14], h[15], h[16]};
  const size_t pixels_at = size_t(header_size) + size_t(ncolors) * 12;
  if (version != 7 || format != ZPixmap ||
      file.size() < pixels_at + size_t(bytes_per_line) * height)
    return picture;

  std::map<uint32_t, std::array<uint16_t, 3>> by_pixel;
  std::array<std::map<uint32_t, uint16_t>, 3> by_channel;
  for (uint32_t i = 0; i < ncolors; ++i) {
    const size_t at = header_size + size_t(i) * 12;
    const uint32_t pixel = big_endian_32(file, at);
    const std::array<uint16_t, 3> colour = {
        big_endian_16(file, at + 4), big_endian_16(file, at + 6), big_endian_16(file, at + 8)};
    by_pixel[pixel] = colour;
    for (int c = 0; c < 3; ++c) by_channel[c].emplace(pixel & masks[c], colour[c]);
  }
  const bool decomposed = visual_class == TrueColor || visual_class == DirectColor;
  const size_t bytes_per_pixel = bits_per_pixel / 8;
  picture.rgb.reserve(size_t(width) * height * 3);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const auto* p = reinterpret_cast<const unsigned char*>(
          file.data() + pixels_at + size_t(y) * bytes_per_line + x * bytes_per_pixel);
      uint32_t pixel = 0;
      for (size_t b = 0; b < bytes_per_pixel; ++b) {
        const uint32_t byte = p[byte_order == LSBFirst ? bytes_per_pixel - 1 - b : b];
        pixel = pixel << 8 | byte;
      }
      for (int c = 0; c < 3; ++c) {
        uint16_t component = 0;
        if (decomposed) {
          auto found = by_channel[c].find(pixel & masks[c]);
          if (found == by_channel[c].end()) return picture;
          component = found->second;
        } else {
          auto found = by_pixel.find(pixel);
          if (found == by_pixel.end()) return picture;
          component = found->second[c];
        }
        picture.rgb.push_back(component_8(component));
      }
    }
  picture.ok = true;
  picture.width = int(width);
  picture.height = int(height);
  picture.depth = int(depth);
  picture.visual_class = int(visual_class);
  return picture;
}

XwdPicture xwd_of_window(const std::string& display_name, Window window, const std::string& file) {
  write_whole_file(file, "");  // opened for xwd without being created or cut
  ProgramOptions options;
  options.stdout_file = file;
  options.timeout_seconds = 30;
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", window);
  const ProgramRun run = run_program(
      "/usr/bin/xwd", {"-silent", "-nobdrs", "-display", display_name, "-id", id}, options);
  if (run.exit_code != 0) return {};
  return decode_xwd(read_whole_file(file));
}

// ---- Screens of every depth ---------------------------------------------------------------------

struct ScreenshotDepth : testing::TestWithParam<int> {};

TEST_P(ScreenshotDepth, ThePngEqualsWhatXwdReadsOffTheScreen) {
  if (access("/usr/bin/xwd", X_OK) != 0) GTEST_SKIP() << "xwd (x11-apps) is not installed";
  const int depth = GetParam();
  TempDir dir;
  ScreenshotRun run;
  std::string error;
  ASSERT_TRUE(run.start_server(depth, error)) << error;
  const std::string shot = dir.file("shot.png");
  ASSERT_TRUE(run.launch({"--theme", "nord", "--screenshot", shot}));
  ASSERT_TRUE(run.wait_for_window()) << run.program.err;

  // The window does not change once drawn; the last capture before the end is the one to match.
  XwdPicture shown;
  while (run.program.running()) {
    XwdPicture seen = xwd_of_window(run.server.display_name, run.window, dir.file("shown.xwd"));
    if (seen.ok) shown = std::move(seen);
  }
  ASSERT_TRUE(run.program.wait_exit());
  EXPECT_EQ(run.program.exit_status, 0) << run.program.err;
  EXPECT_EQ(run.program.err, "screenshot written to " + shot + "\n");
  ASSERT_TRUE(shown.ok) << "xwd never read the window";
  EXPECT_EQ(shown.depth, depth);

  const DecodedPng png = decode_png_file(shot);
  ASSERT_TRUE(png.ok) << png.error;
  ASSERT_EQ(png.width, shown.width);
  ASSERT_EQ(png.height, shown.height);
  size_t differing = 0, first = 0;
  for (size_t i = 0; i < png.rgb.size(); ++i)
    if (png.rgb[i] != shown.rgb[i] && differing++ == 0) first = i;
  EXPECT_EQ(differing, 0u) << "first at pixel " << first / 3 << " of a " << png.width
                           << "-pixel row: PNG " << int(png.rgb[first]) << ", screen "
                           << int(shown.rgb[first]);

  // The corner is nord's background, as near as the screen's depth comes to it.
  const PaletteColour& background = find_theme("nord")->palette.background;
  const int expected[3] = {background.red, background.green, background.blue};
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(png.rgb[c], expected[c], 8) << "channel " << c;
}

INSTANTIATE_TEST_SUITE_P(Depths, ScreenshotDepth, testing::Values(8, 16, 24),
                         [](const testing::TestParamInfo<int>& info) {
                           return "Depth" + std::to_string(info.param);
                         });

// ---- A full file system -------------------------------------------------------------------------

std::set<std::string> names_in(const std::string& directory) {
  std::set<std::string> names;
  if (DIR* d = opendir(directory.c_str())) {
    while (dirent* entry = readdir(d))
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        names.insert(entry->d_name);
    closedir(d);
  }
  return names;
}

// Fills the file system holding `path` to the last byte.
void fill_up(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string block(4096, 'x');
  for (size_t size = block.size(); size > 0;)
    if (write(fd, block.data(), size) <= 0) size /= 2;
  close(fd);
}

// The child's exit codes.
enum FullDiskOutcome { Kept = 0, NoMount = 3, Failed = 1 };

// In a child with a mount namespace of its own, so that the small tmpfs goes when it ends.
int screenshot_onto_a_full_disk(const std::string& mount_point, const std::string& display_name) {
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=256k") != 0)
    return NoMount;
  const std::string keep = mount_point + "/keep.png";
  std::string error;
  if (!write_png(keep, 4, 3, std::vector<uint8_t>(36, 200), error)) {
    std::fprintf(stderr, "the good file could not be written: %s\n", error.c_str());
    return Failed;
  }
  const std::string good = read_whole_file(keep);
  fill_up(mount_point + "/filler");

  setenv("DISPLAY", display_name.c_str(), 1);
  ProgramOptions options;
  options.unset_env = look_variables;
  const ProgramRun run = run_program(SPARKREC_BINARY, {"--screenshot", keep}, options);
  int outcome = Kept;
  const std::string expected_err =
      "error: cannot write screenshot " + keep + ": " + std::strerror(ENOSPC) + "\n";
  if (run.exit_code != 1 || run.err != expected_err) {
    std::fprintf(stderr, "exit %d, standard error: %s", run.exit_code, run.err.c_str());
    outcome = Failed;
  }
  if (read_whole_file(keep) != good) {
    std::fprintf(stderr, "keep.png was changed\n");
    outcome = Failed;
  }
  if (names_in(mount_point) != std::set<std::string>{"filler", "keep.png"}) {
    std::fprintf(stderr, "left in the directory:");
    for (const std::string& name : names_in(mount_point)) std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    outcome = Failed;
  }
  return outcome;
}

TEST(ScreenshotFault, AFullFileSystemKeepsTheOldFileWholeAndLeavesNoTemporaryFile) {
  TempDir dir;
  ScreenshotRun run;
  std::string error;
  ASSERT_TRUE(run.start_server(24, error)) << error;
  const std::string mount_point = dir.file("small");
  ASSERT_EQ(mkdir(mount_point.c_str(), 0700), 0);
  const std::string display_name = run.server.display_name;
  const ChildOutcome outcome =
      in_child([&] { return screenshot_onto_a_full_disk(mount_point, display_name); });
  if (outcome.exit_code == NoMount) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  EXPECT_EQ(outcome.exit_code, Kept) << outcome.err;
}

// ---- The server gone once the file is there -----------------------------------------------------

// Killed as the file is begun (the server then dies while it is written) or the moment it is
// complete: either way the file needs no server, and the run is a success.
TEST(ScreenshotFault, AServerKilledWhileTheFileIsWrittenOrRightAfterLeavesASuccess) {
  // Several at once, each on its own server: the moments are short.
  constexpr int trials = 4;
  TempDir dir;
  ScreenshotRun runs[trials];
  int watches[trials];
  std::string shots[trials];
  for (int i = 0; i < trials; ++i) {
    std::string error;
    ASSERT_TRUE(runs[i].start_server(24, error)) << error;
    runs[i].close_probe();  // nothing of the test's may stand between the kill and the program
    const std::string trial_dir = dir.file(std::to_string(i));
    ASSERT_EQ(mkdir(trial_dir.c_str(), 0700), 0);
    shots[i] = trial_dir + "/shot.png";
    watches[i] = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watches[i], 0);
    // A complete file appears by a rename; one written in place is complete at its close.
    ASSERT_GE(
        inotify_add_watch(watches[i], trial_dir.c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE),
        0);
    ASSERT_TRUE(runs[i].launch({"--screenshot", shots[i]}));
  }
  for (int i = 0; i < trials; ++i) {
    const bool at_creation = i % 2 == 0;
    SCOPED_TRACE("trial " + std::to_string(i) +
                 (at_creation ? ": killed as the file is begun" : ": killed once it is complete"));
    const bool seen = wait_until(
        [&] {
          alignas(inotify_event) char events[4096];
          const ssize_t n = read(watches[i], events, sizeof events);
          for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (at_creation ? (event->mask & IN_CREATE) != 0
                            : event->len > 0 && std::strcmp(event->name, "shot.png") == 0 &&
                                  (event->mask & (IN_MOVED_TO | IN_CLOSE_WRITE)) != 0)
              return true;
          }
          return !runs[i].program.running();
        },
        60);
    close(watches[i]);
    ASSERT_TRUE(seen) << "no screenshot";
    ASSERT_GT(runs[i].server.pid, 0);  // -1 would signal every process there is
    signal_process(runs[i].server.pid, SIGKILL);
  }
  for (int i = 0; i < trials; ++i) {
    SCOPED_TRACE("trial " + std::to_string(i));
    ASSERT_TRUE(runs[i].program.wait_exit(30)) << "still running after the server was killed";
    EXPECT_EQ(runs[i].program.exit_status, 0) << runs[i].program.err;
    EXPECT_EQ(runs[i].program.err, "screenshot written to " + shots[i] + "\n");
    const DecodedPng png = decode_png_file(shots[i]);
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.width, 760);
    EXPECT_EQ(png.height, 560);
  }
}

// ---- Uncovered during the retries ---------------------------------------------------------------

// Watches, through the RECORD extension, for the first GetImage of a window by any client.
struct GetImageWatch {
  Display* control = nullptr;
  Display* data = nullptr;
  XRecordContext context = 0;
  Window window = 0;
  bool seen = false;

  static void intercepted(XPointer closure, XRecordInterceptData* record) {
    auto* watch = reinterpret_cast<GetImageWatch*>(closure);
    if (record->category == XRecordFromClient && record->data_len * 4 >= sz_xGetImageReq) {
      xGetImageReq request;
      std::memcpy(&request, record->data, sz_xGetImageReq);
      uint32_t drawable = request.drawable;
      if (record->client_swapped) drawable = __builtin_bswap32(drawable);
      if (request.reqType == X_GetImage && drawable == watch->window) watch->seen = true;
    }
    XRecordFreeData(record);
  }

  bool start(const std::string& display_name, Window watched) {
    window = watched;
    control = XOpenDisplay(display_name.c_str());
    data = XOpenDisplay(display_name.c_str());
    int major = 0, minor = 0;
    if (!control || !data || !XRecordQueryVersion(control, &major, &minor)) return false;
    XRecordRange* range = XRecordAllocRange();
    if (!range) return false;
    range->core_requests.first = X_GetImage;
    range->core_requests.last = X_GetImage;
    XRecordClientSpec clients = XRecordAllClients;
    context = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
    XFree(range);
    XSync(control, False);
    return context != 0 &&
           XRecordEnableContextAsync(data, context, intercepted, reinterpret_cast<XPointer>(this));
  }
  // Takes what the server recorded so far.
  void poll_once() { XRecordProcessReplies(data); }

  ~GetImageWatch() {
    if (context) {
      XRecordDisableContext(control, context);
      XRecordFreeContext(control, context);
      XSync(control, False);
    }
    if (data) XCloseDisplay(data);
    if (control) XCloseDisplay(control);
  }
};

TEST(ScreenshotFault, AWindowUncoveredAfterABlackCaptureIsPhotographedRedrawn) {
  TempDir dir;
  ScreenshotRun run;
  std::string error;
  ASSERT_TRUE(run.start_server(24, error)) << error;
  const std::string shot = dir.file("shot.png");
  ASSERT_TRUE(run.launch({"--screenshot", shot}));
  ASSERT_TRUE(run.wait_for_window()) << run.program.err;

  // The finished picture: the same in two captures in a row.
  Capture drawn = capture_window(run.probe, run.window);
  ASSERT_TRUE(wait_until([&] {
    Capture again = capture_window(run.probe, run.window);
    const bool same = again == drawn;
    drawn = std::move(again);
    return same && !drawn.pixels.empty();
  }));

  GetImageWatch watch;
  if (!watch.start(run.server.display_name, run.window))
    GTEST_SKIP() << "the X server has no RECORD extension";
  // A black window over the program's, border and all: the first capture sees only black.
  const WindowBox box = window_box(run.probe, run.window);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(run.probe, DefaultScreen(run.probe));
  const Window cover = XCreateWindow(run.probe, DefaultRootWindow(run.probe), box.x - 1, box.y - 1,
                                     box.width + 2, box.height + 2, 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(run.probe, cover);
  XSync(run.probe, False);

  // Taken away as soon as the program has looked: its next look must find the window redrawn.
  ASSERT_TRUE(wait_until([&] {
    watch.poll_once();
    return watch.seen || !run.program.running();
  })) << "the program never captured";
  ASSERT_TRUE(watch.seen) << "ended without a capture: " << run.program.err;
  XDestroyWindow(run.probe, cover);
  XSync(run.probe, False);

  ASSERT_TRUE(run.program.wait_exit());
  EXPECT_EQ(run.program.exit_status, 0) << run.program.err;
  const DecodedPng png = decode_png_file(shot);
  ASSERT_TRUE(png.ok) << png.error;
  EXPECT_TRUE(png.rgb == capture_rgb(drawn)) << "the PNG is not the window as drawn";
}

}  // namespace
