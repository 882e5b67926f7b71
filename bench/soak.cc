// soak: a long session of a user at sparkrec's window, to show that nothing piles up. On a private
// Xvfb it starts the program (by default `sparkrec --theme nord`) and feeds it input through the
// server's XTEST extension, as a user's keyboard and mouse would: clicks into the entries, typing,
// BackSpace and Delete, the arrows, Home and End, drag-selecting, the buttons pressed and
// released inside and outside, the report view clicked and paged, now and then a record of a
// short command (`true`, interval 0.05, 2 samples) and an Expose from a window laid over it.
// The mix is pseudo-random from a seed, so a run can be repeated event for event.
//
// Every faked key press or release, button press or release and pointer motion counts as one
// event. The driver keeps the server and the program in step: XSync every few events, and after
// every action it waits until both are idle (neither has used CPU for a few milliseconds and the
// program is blocked in poll, waiting for the server) — a record blocks the program's loop, and
// input sent meanwhile would only queue up.
//
// Every --sample-every events it reads the program's VmRSS and the server's resources of the
// program's client through the X-Resource extension (what xrestop shows: windows, pixmaps, GCs,
// fonts, the other kinds, pixmap bytes), and prints a row. The verdict compares everything after
// the warm-up with the sample at its end: the run fails (exit 1) when VmRSS rose by more than
// --rss-tolerance-kb or any resource count or the pixmap bytes rose at all, when the program died,
// or when it did not end with 0 after WM_DELETE_WINDOW. Exit 2 for a usage error.
//
// Usage: soak [--events N] [--warmup N] [--sample-every N] [--seed N] [--rss-tolerance-kb KB]
//             [--sync-every N] [--settle-ms MS] [--final-png FILE] [-- PROGRAM [ARGS...]]
// A negative --rss-tolerance-kb reports the memory without judging it; --final-png keeps the
// window as the last action left it, for a person to look at.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_process.h"
#include "frame/png_writer.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_probe.h"
#include "tests/support/xvfb_server.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

struct Options {
  long events = 10000;
  long warmup = 1000;
  long sample_every = 500;
  unsigned seed = 1;
  long rss_tolerance_kb = 1024;  // negative: not judged
  int sync_every = 8;
  double settle_ms = 3;
  std::string final_png;
  std::vector<std::string> argv;
};

bool parse_options(int argc, char** argv, Options& options) {
  int i = 1;
  auto value = [&](const char* name) -> const char* {
    if (i + 1 >= argc) {
      std::fprintf(stderr, "soak: %s needs a value\n", name);
      std::exit(2);
    }
    return argv[++i];
  };
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--events") {
      options.events = std::atol(value("--events"));
    } else if (arg == "--warmup") {
      options.warmup = std::atol(value("--warmup"));
    } else if (arg == "--sample-every") {
      options.sample_every = std::atol(value("--sample-every"));
    } else if (arg == "--seed") {
      options.seed = static_cast<unsigned>(std::strtoul(value("--seed"), nullptr, 10));
    } else if (arg == "--rss-tolerance-kb") {
      options.rss_tolerance_kb = std::atol(value("--rss-tolerance-kb"));
    } else if (arg == "--sync-every") {
      options.sync_every = std::atoi(value("--sync-every"));
    } else if (arg == "--settle-ms") {
      options.settle_ms = std::atof(value("--settle-ms"));
    } else if (arg == "--final-png") {
      options.final_png = value("--final-png");
    } else {
      std::fprintf(stderr, "soak: unknown option %s\n", arg.c_str());
      return false;
    }
  }
  for (; i < argc; ++i) options.argv.emplace_back(argv[i]);
  if (options.argv.empty()) options.argv = {SOAK_PROGRAM, "--theme", "nord"};
  return options.events > 0 && options.warmup >= 0 && options.warmup < options.events &&
         options.sample_every > 0 && options.sync_every > 0 && options.settle_ms >= 0;
}

// --- The program's process, seen through /proc -------------------------------------------------

// Nanoseconds the process's main thread has run (the first field of schedstat).
uint64_t run_ns(pid_t pid) {
  return std::strtoull(read_small_file(proc_path(pid, "schedstat")).c_str(), nullptr, 10);
}

// The system call the main thread is blocked in; `running` when on a CPU, `unknown` when the
// file cannot be read.
constexpr long running = -1, unknown = -2;
long blocked_in(pid_t pid) {
  const std::string text = read_small_file(proc_path(pid, "syscall"));
  if (text.empty()) return unknown;
  if (text.compare(0, 7, "running") == 0) return running;
  return std::strtol(text.c_str(), nullptr, 10);
}

bool waits_for_input(long call) {
#ifdef SYS_poll
  if (call == SYS_poll) return true;
#endif
  return call == SYS_ppoll;
}

// Sleeping between samples or waiting for a started command: a recording in progress.
bool records(long call) {
#ifdef SYS_nanosleep
  if (call == SYS_nanosleep) return true;
#endif
  return call == SYS_clock_nanosleep || call == SYS_wait4;
}

// Ended (a zombie not yet reaped) or not there at all.
bool gone(pid_t pid) {
  const std::string text = read_small_file(proc_path(pid, "stat"));
  const size_t paren = text.rfind(')');
  return paren == std::string::npos || paren + 2 >= text.size() || text[paren + 2] == 'Z' ||
         text[paren + 2] == 'X';
}

// --- Waiting for quiet ---------------------------------------------------------------------------

struct Quiet {
  bool reached = false;
  bool saw_recording = false;  // the program was seen sleeping or waiting for a child meanwhile
};

class QuietWatch {
 public:
  QuietWatch(pid_t program, pid_t server) : program_(program), server_(server) {
    // Without the syscall file (a kernel without it, or no ptrace access) only a long stillness
    // tells: longer than the pauses between a record's samples.
    syscall_readable_ = blocked_in(program_) != unknown;
  }

  bool syscall_readable() const { return syscall_readable_; }

  // Until neither process has run for `settle_ms` while the program waited in poll and the
  // server was off the CPU; gives up after `timeout_s` or when the program has gone.
  Quiet wait(double settle_ms, double timeout_s = 120) const {
    if (!syscall_readable_) settle_ms = std::max(settle_ms, 300.0);
    Quiet quiet;
    const auto deadline = Clock::now() + std::chrono::duration<double>(timeout_s);
    uint64_t program_ns = run_ns(program_), server_ns = run_ns(server_);
    Clock::time_point still_since = Clock::now();
    while (Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      const uint64_t p = run_ns(program_), s = run_ns(server_);
      if (gone(program_)) return quiet;
      bool still = p == program_ns && s == server_ns;
      if (syscall_readable_) {
        const long call = blocked_in(program_);
        if (records(call)) quiet.saw_recording = true;
        still = still && waits_for_input(call) && blocked_in(server_) != running;
      }
      if (!still) {
        program_ns = p;
        server_ns = s;
        still_since = Clock::now();
      } else if (std::chrono::duration<double, std::milli>(Clock::now() - still_since).count() >=
                 settle_ms) {
        quiet.reached = true;
        return quiet;
      }
    }
    return quiet;
  }

 private:
  pid_t program_;
  pid_t server_;
  bool syscall_readable_ = false;
};

// --- The server's resources of the program's client ----------------------------------------------

struct Resources {
  bool ok = false;
  std::map<std::string, unsigned> counts;  // by the resource type's atom name
  unsigned long pixmap_bytes = 0;

  unsigned count(const char* type) const {
    auto it = counts.find(type);
    return it == counts.end() ? 0 : it->second;
  }
  unsigned other() const {
    unsigned n = 0;
    for (const auto& [type, count] : counts)
      if (type != "WINDOW" && type != "PIXMAP" && type != "GC" && type != "FONT") n += count;
    return n;
  }
};

// The resource id base of the client that created `window`, or 0.
XID client_base_of(Display* display, Window window) {
  int n = 0;
  XResClient* clients = nullptr;
  if (!XResQueryClients(display, &n, &clients)) return 0;
  XID base = 0;
  for (int i = 0; i < n; ++i)
    if ((window & ~clients[i].resource_mask) == clients[i].resource_base)
      base = clients[i].resource_base;
  XFree(clients);
  return base;
}

Resources query_resources(Display* display, XID client) {
  Resources r;
  int n = 0;
  XResType* types = nullptr;
  if (!XResQueryClientResources(display, client, &n, &types)) return r;
  for (int i = 0; i < n; ++i) {
    char* name = XGetAtomName(display, types[i].resource_type);
    r.counts[name != nullptr ? name : "?"] += types[i].count;
    if (name != nullptr) XFree(name);
  }
  XFree(types);
  r.ok = XResQueryClientPixmapBytes(display, client, &r.pixmap_bytes) != 0;
  return r;
}

// --- The user ------------------------------------------------------------------------------------

struct Rect {
  int left, top, right, bottom;
};

// The window's fixed layout, in window pixels.
enum Field { pid_field, command_field, interval_field, samples_field };
constexpr Rect entry_boxes[] = {
    {145, 12, 345, 44}, {145, 52, 740, 84}, {145, 92, 305, 124}, {425, 92, 585, 124}};
enum ButtonIndex { record_button, selftest_button, example_button };
constexpr Rect button_boxes[] = {{20, 140, 170, 174}, {180, 140, 330, 174}, {340, 140, 530, 174}};
constexpr Rect report_box = {20, 212, 740, 508};
constexpr int window_width = 760, window_height = 560;

// More typed than this into one field and the user clears it first: the text stays short, as a
// user's does, and the model below stays sure of what the field holds after a clear.
constexpr int longest_field = 40;

struct Tally {
  int records = 0;    // asked for: Return in a field or a click on Record, with the fields filled
  int selftests = 0;  // clicks released on "Run selftest"
  int examples = 0;   // clicks released on "Show example data"
  int recording_seen = 0;  // actions after which the program was seen recording
  int exposes = 0;
};

class User {
 public:
  User(Display* display, Window window, const QuietWatch& watch, const Options& options)
      : display_(display), watch_(watch), options_(options), random_(options.seed) {
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &origin_x_, &origin_y_,
                          &child);
    screen_ = DefaultScreen(display);
  }

  long events() const { return events_; }
  const Tally& tally() const { return tally_; }
  bool failed() const { return failed_; }

  // One action of the mix, then a wait for quiet. False when the program stopped answering.
  bool act() {
    if (events_ >= next_record_) {
      record_short_command();
      next_record_ = events_ + uniform(250, 550);
    } else if (events_ >= next_expose_) {
      expose();
      next_expose_ = events_ + uniform(200, 400);
    } else {
      const int pick = uniform(0, 99);
      if (pick < 28)
        type_text();
      else if (pick < 46)
        edit_keys();
      else if (pick < 58)
        click_entry(uniform(0, 3));
      else if (pick < 68)
        drag_select();
      else if (pick < 78)
        press_button();
      else if (pick < 90)
        page_report();
      else
        wander();
    }
    settle(options_.settle_ms);
    return !failed_;
  }

  // Until both are idle, for a sample.
  bool settle(double settle_ms) {
    XSync(display_, False);
    const Quiet quiet = watch_.wait(settle_ms);
    if (quiet.saw_recording) ++tally_.recording_seen;
    if (!quiet.reached) failed_ = true;
    return quiet.reached;
  }

 private:
  int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool chance(int percent) { return uniform(0, 99) < percent; }

  void sent() {
    if (++events_ % options_.sync_every == 0) XSync(display_, False);
  }

  void move(int x, int y) {
    XTestFakeMotionEvent(display_, screen_, origin_x_ + x, origin_y_ + y, CurrentTime);
    pointer_x_ = x;
    pointer_y_ = y;
    sent();
  }

  // A few steps along the way, as a hand moves.
  void glide(int x, int y, int steps) {
    const int from_x = pointer_x_, from_y = pointer_y_;
    for (int i = 1; i <= steps; ++i)
      move(from_x + (x - from_x) * i / steps, from_y + (y - from_y) * i / steps);
  }

  void button(unsigned number, bool down) {
    XTestFakeButtonEvent(display_, number, down ? True : False, CurrentTime);
    sent();
  }

  void key_event(KeySym keysym, bool down) {
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    if (code == 0) return;
    XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
    sent();
  }

  void tap(KeySym keysym, bool shift = false) {
    if (shift) key_event(XK_Shift_L, true);
    key_event(keysym, true);
    key_event(keysym, false);
    if (shift) key_event(XK_Shift_L, false);
  }

  // Keys go to the window under the pointer (no window manager, focus PointerRoot).
  void pointer_into_window() {
    if (pointer_x_ >= 0 && pointer_x_ < window_width && pointer_y_ >= 0 &&
        pointer_y_ < window_height)
      return;
    glide(uniform(560, 740), uniform(20, 130), uniform(1, 3));
  }

  // A point well inside the box, clear of its rounded corners.
  void point_in(const Rect& box, int& x, int& y) {
    x = uniform(box.left + 6, box.right - 7);
    y = uniform(box.top + 6, box.bottom - 7);
  }

  // Now and then, where `any_button`, with button 3: the window then sends the keys to the field
  // (every press in its box, whichever button), which takes them only once button 1 has been
  // pressed on it.
  void click_entry(int field, bool any_button = true) {
    int x, y;
    point_in(entry_boxes[field], x, y);
    glide(x, y, uniform(1, 4));
    const unsigned pointer_button = any_button && chance(15) ? 3 : 1;
    button(pointer_button, true);
    button(pointer_button, false);
    focus_ = field;
    if (pointer_button == 1) pressed_[field] = true;
  }

  void text_changed(int field, int typed) {
    length_bound_[field] += typed;
    if (field != pid_field) fields_filled_ = false;
  }

  // End, then BackSpace as often as the field can hold characters: empty for sure.
  void clear_field(int field) {
    if (focus_ != field || !pressed_[field] || chance(50)) click_entry(field, false);
    tap(XK_End);
    for (int i = 0; i < length_bound_[field]; ++i) tap(XK_BackSpace);
    length_bound_[field] = 0;
    if (field != pid_field) fields_filled_ = false;
  }

  void type_string(const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
      const bool upper = *c >= 'A' && *c <= 'Z';
      KeySym keysym = static_cast<unsigned char>(upper ? *c - 'A' + 'a' : *c);
      if (*c == ' ') keysym = XK_space;
      if (*c == '.') keysym = XK_period;
      if (*c == '-') keysym = XK_minus;
      if (*c == '/') keysym = XK_slash;
      tap(keysym, upper);
    }
  }

  void type_text() {
    pointer_into_window();
    if (focus_ < 0 || chance(25)) click_entry(uniform(0, 3));
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789 .-/";
    const int n = uniform(1, 8);
    if (length_bound_[focus_] + n > longest_field) clear_field(focus_);
    std::string text;
    for (int i = 0; i < n; ++i) {
      char c = alphabet[uniform(0, static_cast<int>(sizeof alphabet) - 2)];
      if (c >= 'a' && c <= 'z' && chance(12)) c = static_cast<char>(c - 'a' + 'A');
      text += c;
    }
    type_string(text.c_str());
    text_changed(focus_, n);
  }

  void edit_keys() {
    pointer_into_window();
    if (focus_ < 0) click_entry(uniform(0, 3));
    static constexpr KeySym keys[] = {XK_BackSpace, XK_Delete, XK_Left, XK_Right, XK_Home, XK_End};
    for (int n = uniform(1, 4); n > 0; --n) {
      const KeySym keysym = keys[uniform(0, 5)];
      tap(keysym);
      if (keysym == XK_BackSpace || keysym == XK_Delete) text_changed(focus_, 0);
    }
  }

  // Button 1 down in a field, a few motions (sometimes past its ends), up; then now and then
  // the selection typed over or deleted.
  void drag_select() {
    const int field = uniform(0, 3);
    const Rect& box = entry_boxes[field];
    int x, y;
    point_in(box, x, y);
    glide(x, y, uniform(1, 3));
    button(1, true);
    focus_ = field;
    pressed_[field] = true;
    const int to_x = uniform(box.left - 30, box.right + 30);
    glide(to_x, y + uniform(-3, 3), uniform(2, 6));
    button(1, false);
    if (chance(30)) {
      const int n = uniform(1, 3);
      if (length_bound_[field] + n > longest_field) return;
      type_string(std::string("xyz").substr(0, static_cast<size_t>(n)).c_str());
      text_changed(field, n);
    } else if (chance(30)) {
      tap(chance(50) ? XK_BackSpace : XK_Delete);
      text_changed(field, 0);
    }
  }

  // Press on a button, maybe move, release inside (a click) or outside (cancelled). Record is
  // only clicked when the fields hold the short command, so that no long recording starts.
  void press_button() {
    const int which = chance(45) ? example_button : chance(70) ? record_button : selftest_button;
    int x, y;
    point_in(button_boxes[which], x, y);
    glide(x, y, uniform(1, 4));
    button(1, true);
    for (int n = uniform(0, 2); n > 0; --n) {
      int wx, wy;
      point_in(button_boxes[which], wx, wy);
      move(wx, wy);
    }
    bool inside = chance(50);
    if (which == record_button && !fields_filled_) inside = false;
    if (which == selftest_button && chance(50)) inside = false;  // 0.2 s each: fewer of them
    if (inside) {
      point_in(button_boxes[which], x, y);
    } else if (chance(40)) {
      x = uniform(window_width + 5, window_width + 200);  // off the window: the grab holds
      y = uniform(0, window_height + 100);
    } else {
      x = uniform(20, 740);
      y = chance(50) ? uniform(90, 130) : uniform(185, 540);  // the fields, the report view
    }
    glide(x, y, uniform(1, 3));
    button(1, false);
    if (inside) {
      if (which == record_button) ++tally_.records;
      if (which == selftest_button) ++tally_.selftests;
      if (which == example_button) ++tally_.examples;
    }
  }

  // A click into the report view, then Page Down mostly, Page Up and the arrows.
  void page_report() {
    int x, y;
    point_in(report_box, x, y);
    glide(x, y, uniform(1, 4));
    button(1, true);
    button(1, false);
    static constexpr KeySym keys[] = {XK_Next, XK_Next, XK_Next, XK_Prior, XK_Down, XK_Up};
    for (int n = uniform(1, 5); n > 0; --n) tap(keys[uniform(0, 5)]);
  }

  void wander() {
    for (int n = uniform(2, 6); n > 0; --n)
      if (chance(85))
        move(uniform(0, window_width - 1), uniform(0, window_height - 1));
      else
        move(uniform(window_width, window_width + 300), uniform(0, window_height + 200));
  }

  // The command field `true`, interval 0.05, 2 samples; then Return in the command or the PID
  // field (both record, the command winning) or a click on Record.
  void record_short_command() {
    pointer_into_window();
    const char* values[] = {"", "true", "0.05", "2"};
    for (int field : {command_field, interval_field, samples_field}) {
      clear_field(field);
      type_string(values[field]);
      length_bound_[field] = static_cast<int>(std::strlen(values[field]));
    }
    fields_filled_ = true;
    const int how = uniform(0, 2);
    if (how == 2) {
      int x, y;
      point_in(button_boxes[record_button], x, y);
      glide(x, y, uniform(1, 3));
      button(1, true);
      button(1, false);
    } else {
      click_entry(how == 0 ? command_field : pid_field, false);
      tap(XK_Return);
    }
    ++tally_.records;
  }

  // A window of the driver's own laid over part of the program's and taken away again: the
  // program gets an Expose for what was covered.
  void expose() {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0x0000FF;
    const int x = uniform(0, 500), y = uniform(0, 400);
    Window cover = XCreateWindow(
        display_, DefaultRootWindow(display_), origin_x_ + x, origin_y_ + y,
        static_cast<unsigned>(uniform(50, 400)), static_cast<unsigned>(uniform(50, 300)), 0,
        CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display_, cover);
    XSync(display_, False);
    XUnmapWindow(display_, cover);
    XDestroyWindow(display_, cover);
    ++tally_.exposes;
  }

  Display* display_;
  const QuietWatch& watch_;
  const Options& options_;
  std::mt19937 random_;
  int screen_ = 0;
  int origin_x_ = 0, origin_y_ = 0;  // the window's inside on the root
  int pointer_x_ = -1, pointer_y_ = -1;
  long events_ = 0;
  long next_record_ = 300;
  long next_expose_ = 150;
  int focus_ = -1;  // the entry that key presses go to, -1 before a click
  bool pressed_[4] = {false, false, false, false};  // button 1 went down on the field once
  int length_bound_[4] = {0, 0, 0, 0};              // at least as long as each field's text
  bool fields_filled_ = false;  // command, interval, samples as a record leaves them
  Tally tally_;
  bool failed_ = false;
};

// --- Samples and the verdict ---------------------------------------------------------------------

struct Sample {
  long events = 0;
  double seconds = 0;
  int records = 0;
  long rss_kb = -1;
  long server_rss_kb = -1;
  Resources resources;
};

void print_header() {
  std::printf("%7s %7s %7s %9s %8s %7s %7s %5s %5s %5s %8s %9s\n", "events", "seconds", "records",
              "VmRSS_kB", "dRSS_kB", "windows", "pixmaps", "GCs", "fonts", "other", "pxm_kB",
              "Xvfb_kB");
}

void print_row(const Sample& s, long baseline_rss) {
  const Resources& r = s.resources;
  char delta[16] = "-";
  if (baseline_rss >= 0) std::snprintf(delta, sizeof delta, "%+ld", s.rss_kb - baseline_rss);
  std::printf("%7ld %7.1f %7d %9ld %8s %7u %7u %5u %5u %5u %8lu %9ld\n", s.events, s.seconds,
              s.records, s.rss_kb, delta, r.count("WINDOW"), r.count("PIXMAP"), r.count("GC"),
              r.count("FONT"), r.other(), r.pixmap_bytes / 1024, s.server_rss_kb);
  std::fflush(stdout);
}

void save_png(const Capture& capture, const std::string& path) {
  std::vector<uint8_t> rgb;
  rgb.reserve(capture.pixels.size() * 3);
  for (uint32_t p : capture.pixels)
    rgb.insert(rgb.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
  std::string error;
  if (capture.pixels.empty() || !write_png(path, capture.width, capture.height, rgb, error))
    std::fprintf(stderr, "soak: cannot write %s: %s\n", path.c_str(), error.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::fputs(
        "usage: soak [--events N] [--warmup N] [--sample-every N] [--seed N] "
        "[--rss-tolerance-kb KB] [--sync-every N] [--settle-ms MS] [--final-png FILE] "
        "[-- PROGRAM [ARGS...]]\n",
        stderr);
    return 2;
  }
  XvfbServer server;
  std::string error;
  if (!server.start(error)) {
    std::fprintf(stderr, "soak: %s\n", error.c_str());
    return 1;
  }
  setenv("DISPLAY", server.display_name.c_str(), 1);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("soak: cannot open the private display\n", stderr);
    return 1;
  }
  install_counting_x_error_handler();
  int event_base, error_base, major, minor;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor) ||
      !XResQueryExtension(display, &event_base, &error_base)) {
    std::fputs("soak: the server lacks XTEST or X-Resource\n", stderr);
    return 1;
  }

  std::printf("soak: %ld events, seed %u, on %s, into", options.events, options.seed,
              server.display_name.c_str());
  for (const std::string& a : options.argv) std::printf(" %s", a.c_str());
  std::printf("\n");
  const Clock::time_point start = Clock::now();
  const pid_t program = spawn_quietly(options.argv);
  if (program < 0) {
    std::fputs("soak: fork failed\n", stderr);
    return 1;
  }
  auto give_up = [&](const char* why) {
    const bool ended = gone(program);
    if (!ended) kill(program, SIGKILL);
    const int status = reap(program, 10);
    std::printf("soak: %s", why);
    if (ended) std::printf(" (exit status %d)", status);
    std::printf("\nverdict: FAILED\n");
    XCloseDisplay(display);
    server.stop();
    return 1;
  };

  Window window = 0;
  if (!wait_until(
          [&] {
            window = find_window_by_name(display, "sparkrec - tool_panels");
            return (window != 0 && window_viewable(display, window)) ||
                   waitpid(program, nullptr, WNOHANG) == program;
          },
          60) ||
      window == 0 || !window_viewable(display, window))
    return give_up("the window never appeared");
  const XID client = client_base_of(display, window);
  if (client == 0) return give_up("the window's client is not among the server's clients");

  QuietWatch watch(program, server.pid);
  if (!watch.syscall_readable())
    std::printf("soak: /proc/%d/syscall cannot be read: quiet means 300 ms without CPU\n",
                static_cast<int>(program));
  User user(display, window, watch, options);
  if (!user.settle(100)) return give_up("the program never became idle after start-up");

  std::vector<Sample> samples;
  long baseline_rss = -1;
  size_t baseline = 0;
  auto take_sample = [&] {
    if (!user.settle(30)) return false;
    Sample s;
    s.events = user.events();
    s.seconds = seconds_since(start);
    s.records = user.tally().records;
    s.rss_kb = status_kb(program, "VmRSS:");
    s.server_rss_kb = status_kb(server.pid, "VmRSS:");
    s.resources = query_resources(display, client);
    if (!s.resources.ok || s.rss_kb < 0) return false;
    samples.push_back(s);
    if (baseline_rss < 0 && s.events >= options.warmup) {
      baseline_rss = s.rss_kb;
      baseline = samples.size() - 1;
    }
    print_row(s, baseline_rss);
    return true;
  };

  print_header();
  if (!take_sample()) return give_up("the first sample failed");
  long next_sample = options.sample_every;
  while (user.events() < options.events) {
    if (!user.act())
      return give_up(gone(program) ? "the program ended" : "the program never became idle");
    if (user.events() >= next_sample || user.events() >= options.events) {
      if (!take_sample()) return give_up("a sample failed: the program or its client is gone");
      while (next_sample <= user.events()) next_sample += options.sample_every;
    }
  }

  if (!options.final_png.empty()) save_png(capture_window(display, window), options.final_png);
  send_delete_window(display, window);
  const int exit_status = reap(program, 30);
  XCloseDisplay(display);
  server.stop();

  // Everything after the warm-up against the sample that ends it.
  const Sample& base = samples[baseline];
  long rss_growth = 0;
  std::map<std::string, long> growth;
  long pixmap_bytes_growth = 0;
  for (size_t i = baseline + 1; i < samples.size(); ++i) {
    const Sample& s = samples[i];
    rss_growth = std::max(rss_growth, s.rss_kb - base.rss_kb);
    for (const auto& [type, count] : s.resources.counts) {
      const long more =
          static_cast<long>(count) - static_cast<long>(base.resources.count(type.c_str()));
      if (more > 0) growth[type] = std::max(growth[type], more);
    }
    pixmap_bytes_growth =
        std::max(pixmap_bytes_growth, static_cast<long>(s.resources.pixmap_bytes) -
                                          static_cast<long>(base.resources.pixmap_bytes));
  }
  const Tally& t = user.tally();
  std::printf(
      "actions: %d records of `true` asked, %d selftests, %d example data, %d exposes; the "
      "program was seen recording after %d of them\n",
      t.records, t.selftests, t.examples, t.exposes, t.recording_seen);
  if (t.records > 0 && t.recording_seen == 0)
    std::printf("note: no action was seen to start a recording (are the buttons wired?)\n");
  std::printf("resource kinds at the end of the warm-up:");
  for (const auto& [type, count] : base.resources.counts)
    std::printf(" %s=%u", type.c_str(), count);
  std::printf("\n");

  bool ok = true;
  const bool judge_rss = options.rss_tolerance_kb >= 0;
  std::printf("verdict: VmRSS %+ld kB at most after warm-up (%ld events, %ld kB)", rss_growth,
              base.events, base.rss_kb);
  if (judge_rss) {
    std::printf(", tolerance %ld kB: %s\n", options.rss_tolerance_kb,
                rss_growth <= options.rss_tolerance_kb ? "flat" : "GROWS");
    ok = ok && rss_growth <= options.rss_tolerance_kb;
  } else {
    std::printf(" (not judged)\n");
  }
  // The server's own memory is shared by all its clients: shown, not judged.
  long server_growth = 0;
  for (size_t i = baseline + 1; i < samples.size(); ++i)
    server_growth = std::max(server_growth, samples[i].server_rss_kb - base.server_rss_kb);
  std::printf("Xvfb VmRSS %+ld kB at most after warm-up (not judged)\n", server_growth);
  if (growth.empty() && pixmap_bytes_growth <= 0) {
    std::printf("verdict: X resources of the client flat\n");
  } else {
    std::printf("verdict: X resources GROW:");
    for (const auto& [type, more] : growth) std::printf(" %s +%ld", type.c_str(), more);
    if (pixmap_bytes_growth > 0) std::printf(" pixmap bytes +%ld", pixmap_bytes_growth);
    std::printf("\n");
    ok = false;
  }
  if (exit_status != 0) {
    std::printf("verdict: exit status %d after WM_DELETE_WINDOW\n", exit_status);
    ok = false;
  }
  std::printf("verdict: %s\n", ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}
