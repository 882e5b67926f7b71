// covered_typing: what typing costs the program when another window covers part of its window,
// beside the same typing uncovered, with the toolkit's caches on and off (QUILLKIT_NO_CACHE=1).
// On a private Xvfb it starts the program (by default the built sparkrec), covers its report
// view with xeyes (a shaped window: its covered part is hundreds of rectangles) or, without
// xeyes, with a few windows of its own, clicks into the PID field and types through the server's
// XTEST extension: a digit and BackSpace in turn, so the text keeps its length. After a warm-up
// it measures the keystrokes that follow: the CPU time of the program and of the server (every
// thread's, from schedstat, in nanoseconds) and the program's VmRSS before and after and its
// VmHWM. Each of the four settings runs --rounds times, one after another, each in a fresh
// program; the medians are printed side by side.
//
// The verdict (exit 1 when it fails): for each cache setting the covered program's median CPU is
// the uncovered one's within noise (--cpu-ratio times it, plus --cpu-slack-ms), and no run's VmRSS
// grew by more than --rss-tolerance-kb over the measured keys. --cpu-ratio 0 judges the memory
// only. Exit 2 for a usage error.
//
// Usage: covered_typing [--keys N] [--warmup N] [--rounds N] [--cpu-ratio R] [--cpu-slack-ms MS]
//                       [--rss-tolerance-kb KB] [-- PROGRAM [ARGS...]]
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/bench_process.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_probe.h"
#include "tests/support/xvfb_server.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  long keys = 3000;
  long warmup = 200;
  int rounds = 3;
  double cpu_ratio = 1.25;
  double cpu_slack_ms = 100;
  long rss_tolerance_kb = 1024;
  std::vector<std::string> argv;
};

bool parse_options(int argc, char** argv, Options& options) {
  int i = 1;
  auto value = [&](const char* name) -> const char* {
    if (i + 1 >= argc) {
      std::fprintf(stderr, "covered_typing: %s needs a value\n", name);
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
    if (arg == "--keys") {
      options.keys = std::atol(value("--keys"));
    } else if (arg == "--warmup") {
      options.warmup = std::atol(value("--warmup"));
    } else if (arg == "--rounds") {
      options.rounds = std::atoi(value("--rounds"));
    } else if (arg == "--cpu-ratio") {
      options.cpu_ratio = std::atof(value("--cpu-ratio"));
    } else if (arg == "--cpu-slack-ms") {
      options.cpu_slack_ms = std::atof(value("--cpu-slack-ms"));
    } else if (arg == "--rss-tolerance-kb") {
      options.rss_tolerance_kb = std::atol(value("--rss-tolerance-kb"));
    } else {
      std::fprintf(stderr, "covered_typing: unknown option %s\n", arg.c_str());
      return false;
    }
  }
  for (; i < argc; ++i) options.argv.emplace_back(argv[i]);
  if (options.argv.empty()) options.argv = {COVERED_TYPING_PROGRAM};
  return options.keys > 0 && options.warmup >= 0 && options.rounds > 0 &&
         options.cpu_ratio >= 0 && options.rss_tolerance_kb >= 0;
}

// --- Processes, seen through /proc ---------------------------------------------------------------

// The program with the caches on or off, and the toolkit's other variables cleared.
pid_t spawn_program(const std::vector<std::string>& argv, bool no_cache) {
  std::vector<std::pair<std::string, std::string>> set;
  std::vector<std::string> unset = {"QUILLKIT_THEME", "QUILLKIT_RENDER_MODE", "QUILLKIT_ROUNDED"};
  if (no_cache)
    set.emplace_back("QUILLKIT_NO_CACHE", "1");
  else
    unset.push_back("QUILLKIT_NO_CACHE");
  return spawn_quietly(argv, set, unset);
}

// Nanoseconds every thread of the process has run: the first field of each task's schedstat.
uint64_t cpu_ns(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return 0;
  uint64_t sum = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    sum += std::strtoull(read_small_file(tasks + "/" + entry->d_name + "/schedstat").c_str(),
                         nullptr, 10);
  }
  closedir(dir);
  return sum;
}

bool ended(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

// Until neither the program nor the server has run for `still_ms`: the program has answered
// everything it was sent. False after `timeout_s`.
bool wait_for_quiet(pid_t program, pid_t server, double still_ms = 40, double timeout_s = 120) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(timeout_s);
  uint64_t p = cpu_ns(program), s = cpu_ns(server);
  Clock::time_point still_since = Clock::now();
  while (Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const uint64_t p_now = cpu_ns(program), s_now = cpu_ns(server);
    if (p_now != p || s_now != s) {
      p = p_now;
      s = s_now;
      still_since = Clock::now();
    } else if (std::chrono::duration<double, std::milli>(Clock::now() - still_since).count() >=
               still_ms) {
      return true;
    }
  }
  return false;
}

// --- The cover -----------------------------------------------------------------------------------

// Over the report view (20, 212)-(740, 508) of the window at (x, y) on the root.
struct Cover {
  pid_t xeyes = -1;
  std::vector<Window> own;  // without xeyes: plain windows of ours
  Display* display = nullptr;

  bool put(Display* d, int x, int y, pid_t program, pid_t server) {
    display = d;
    if (access("/usr/bin/xeyes", X_OK) == 0) {
      const std::string geometry =
          "600x260+" + std::to_string(x + 60) + "+" + std::to_string(y + 230);
      xeyes = spawn_quietly({"/usr/bin/xeyes", "-geometry", geometry});
      Window found = 0;
      if (!wait_until([&] {
            found = find_window_by_name(display, "xeyes");
            return found != 0 && window_viewable(display, found);
          }))
        return false;
    } else {
      const int boxes[][4] = {{40, 230, 200, 120}, {300, 260, 150, 200}, {500, 220, 200, 100}};
      for (const auto& box : boxes) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = 0xFF0000;
        Window w = XCreateWindow(display, DefaultRootWindow(display), x + box[0], y + box[1],
                                 static_cast<unsigned>(box[2]), static_cast<unsigned>(box[3]), 0,
                                 CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(display, w);
        own.push_back(w);
      }
      XSync(display, False);
    }
    return wait_for_quiet(program, server);
  }
  void lift() {
    if (xeyes > 0) {
      kill(xeyes, SIGTERM);
      reap(xeyes, 10);
      xeyes = -1;
    }
    for (Window w : own) XDestroyWindow(display, w);
    own.clear();
    if (display) XSync(display, False);
  }
  ~Cover() { lift(); }
};

// --- One run -------------------------------------------------------------------------------------

struct Run {
  bool ok = false;
  double program_cpu_s = 0;
  double server_cpu_s = 0;
  long rss_before_kb = 0;
  long rss_after_kb = 0;
  long hwm_kb = 0;
  double wall_s = 0;
};

void tap(Display* display, KeySym keysym) {
  const KeyCode code = XKeysymToKeycode(display, keysym);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
}

// A digit and BackSpace in turn, synchronised with the server every few keys so that the input
// is paced as a fast typist's, not queued up by the thousand.
void type_keys(Display* display, long keys) {
  for (long i = 0; i < keys; ++i) {
    tap(display, i % 2 == 0 ? XK_1 : XK_BackSpace);
    if (i % 8 == 7) XSync(display, False);
  }
  XSync(display, False);
}

Run run_once(Display* display, pid_t server, const Options& options, bool covered,
             bool no_cache) {
  Run run;
  const pid_t program = spawn_program(options.argv, no_cache);
  Window window = 0;
  if (!wait_until([&] {
        window = find_window_by_name(display, "sparkrec - tool_panels");
        return (window != 0 && window_viewable(display, window)) || ended(program);
      }) ||
      window == 0) {
    std::fprintf(stderr, "covered_typing: the window never appeared\n");
    kill(program, SIGKILL);
    reap(program, 10);
    return run;
  }
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  Cover cover;
  bool ready = wait_for_quiet(program, server);
  if (ready && covered) ready = cover.put(display, x, y, program, server);
  if (ready) {
    // The PID field; the keys go to the window under the pointer.
    XTestFakeMotionEvent(display, DefaultScreen(display), x + 200, y + 28, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    type_keys(display, options.warmup);
    ready = wait_for_quiet(program, server);
  }
  if (ready) {
    const uint64_t program_before = cpu_ns(program), server_before = cpu_ns(server);
    run.rss_before_kb = status_kb(program, "VmRSS:");
    const Clock::time_point start = Clock::now();
    type_keys(display, options.keys);
    ready = wait_for_quiet(program, server);
    run.wall_s = std::chrono::duration<double>(Clock::now() - start).count();
    run.program_cpu_s = static_cast<double>(cpu_ns(program) - program_before) / 1e9;
    run.server_cpu_s = static_cast<double>(cpu_ns(server) - server_before) / 1e9;
    run.rss_after_kb = status_kb(program, "VmRSS:");
    run.hwm_kb = status_kb(program, "VmHWM:");
  }
  cover.lift();
  send_delete_window(display, window);
  XSync(display, False);
  const int status = reap(program, 30);
  if (!ready) std::fprintf(stderr, "covered_typing: the program never became idle\n");
  if (status != 0) std::fprintf(stderr, "covered_typing: the program ended with %d\n", status);
  run.ok = ready && status == 0 && run.rss_before_kb > 0 && run.rss_after_kb > 0;
  return run;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Setting {
  bool covered;
  bool no_cache;
  std::vector<Run> runs;
  const char* name() const {
    if (covered) return no_cache ? "covered, no cache" : "covered, caches";
    return no_cache ? "uncovered, no cache" : "uncovered, caches";
  }
  double cpu(double Run::*field) const {
    std::vector<double> values;
    for (const Run& r : runs) values.push_back(r.*field);
    return median(values);
  }
  long worst_rss_growth() const {
    long worst = 0;
    for (const Run& r : runs) worst = std::max(worst, r.rss_after_kb - r.rss_before_kb);
    return worst;
  }
  long worst_hwm() const {
    long worst = 0;
    for (const Run& r : runs) worst = std::max(worst, r.hwm_kb);
    return worst;
  }
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::fputs(
        "usage: covered_typing [--keys N] [--warmup N] [--rounds N] [--cpu-ratio R] "
        "[--cpu-slack-ms MS] [--rss-tolerance-kb KB] [-- PROGRAM [ARGS...]]\n",
        stderr);
    return 2;
  }
  XvfbServer server;
  std::string error;
  if (!server.start(error)) {
    std::fprintf(stderr, "covered_typing: %s\n", error.c_str());
    return 1;
  }
  setenv("DISPLAY", server.display_name.c_str(), 1);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("covered_typing: cannot open the private display\n", stderr);
    return 1;
  }
  install_counting_x_error_handler();
  int event_base, error_base, major, minor;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    std::fputs("covered_typing: the server lacks XTEST\n", stderr);
    return 1;
  }
  std::printf("covered_typing: %ld keys after %ld of warm-up, %d rounds, covered by %s, into",
              options.keys, options.warmup, options.rounds,
              access("/usr/bin/xeyes", X_OK) == 0 ? "xeyes" : "three plain windows");
  for (const std::string& a : options.argv) std::printf(" %s", a.c_str());
  std::printf("\n");

  std::vector<Setting> settings = {
      {false, false, {}}, {true, false, {}}, {false, true, {}}, {true, true, {}}};
  // Rounds interleaved, so that a noisy moment of the machine falls on every setting alike.
  for (int round = 0; round < options.rounds; ++round)
    for (Setting& setting : settings) {
      const Run run = run_once(display, server.pid, options, setting.covered, setting.no_cache);
      if (!run.ok) {
        std::printf("verdict: FAILED (a run of \"%s\" did not finish)\n", setting.name());
        XCloseDisplay(display);
        return 1;
      }
      setting.runs.push_back(run);
    }

  std::printf("%-22s %12s %12s %14s %14s %12s\n", "setting", "program_cpu_s", "server_cpu_s",
              "rss_growth_kb", "rss_after_kb", "hwm_kb");
  for (const Setting& s : settings) {
    std::printf("%-22s %12.3f %12.3f %14ld %14ld %12ld\n", s.name(), s.cpu(&Run::program_cpu_s),
                s.cpu(&Run::server_cpu_s), s.worst_rss_growth(), s.runs.back().rss_after_kb,
                s.worst_hwm());
  }
  XCloseDisplay(display);
  server.stop();

  bool ok = true;
  for (int cache = 0; cache < 2; ++cache) {
    const Setting& open = settings[cache * 2];
    const Setting& covered = settings[cache * 2 + 1];
    const double bound =
        open.cpu(&Run::program_cpu_s) * options.cpu_ratio + options.cpu_slack_ms / 1000;
    const double seen = covered.cpu(&Run::program_cpu_s);
    if (options.cpu_ratio > 0) {
      const bool within = seen <= bound;
      std::printf("verdict: %s: program CPU %.3f s against %.3f s uncovered (bound %.3f s): %s\n",
                  covered.name(), seen, open.cpu(&Run::program_cpu_s), bound,
                  within ? "equal within noise" : "MORE");
      ok = ok && within;
    }
  }
  for (const Setting& s : settings) {
    const bool flat = s.worst_rss_growth() <= options.rss_tolerance_kb;
    std::printf("verdict: %s: VmRSS %+ld kB at most over the keys (tolerance %ld kB): %s\n",
                s.name(), s.worst_rss_growth(), options.rss_tolerance_kb,
                flat ? "flat" : "GROWS");
    ok = ok && flat;
  }
  std::printf("verdict: %s\n", ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}
