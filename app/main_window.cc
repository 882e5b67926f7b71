// Start-up runs in a fixed order: display, window, event log, title, input mask, close
// protocol, map, styles, widgets, actions, the example recording, first draw. After that every
// event goes through handle_event (app/window_events.h).
#include "app/main_window.h"

#include <X11/Xutil.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "app/display_probe.h"
#include "app/redraw_window.h"
#include "app/window_actions.h"
#include "app/window_handles.h"
#include "app/window_icon.h"
#include "app/window_layout.h"
#include "app/x_connection_faults.h"
#include "frame/background_worker.h"
#include "frame/event_log.h"
#include "frame/stop_signal_hold.h"
#include "render/display_caches.h"
#include "render/window_canvas.h"
#include "render/window_snapshot.h"

namespace {

// VisibilityChange tells the snapshot when the window is covered (render/window_snapshot.h);
// EnterWindow and LeaveWindow end a button's hover when the pointer leaves the window.
constexpr long event_mask = KeyPressMask | ButtonPressMask | ButtonReleaseMask | EnterWindowMask |
                            LeaveWindowMask | PointerMotionMask | ExposureMask |
                            StructureNotifyMask | VisibilityChangeMask;

constexpr const char* main_font = "-misc-fixed-medium-r-normal--13-*";

// How long a server may take to answer the connection before the display counts as unopenable.
constexpr int display_answer_timeout_ms = 10000;

// A background worker, once there is one, may still be using the display after the loop; the
// connection is then never closed, and the process ends in close_main_window.
bool background_worker_started = false;

Rgb palette_rgb(const PaletteColour& c) { return {c.red, c.green, c.blue}; }

unsigned long background_pixel(const CommonOptions& options, int screen) {
  if (options.theme() == nullptr) return WhitePixel(display, screen);
  const PaletteColour& bg = options.theme()->palette.background;
  XColor colour{};
  colour.red = static_cast<unsigned short>(bg.red * 257);
  colour.green = static_cast<unsigned short>(bg.green * 257);
  colour.blue = static_cast<unsigned short>(bg.blue * 257);
  colour.flags = DoRed | DoGreen | DoBlue;
  if (!XAllocColor(display, DefaultColormap(display, screen), &colour))
    return WhitePixel(display, screen);
  return colour.pixel;
}

void register_styles(const CommonOptions& options, int screen) {
  style_registry.display = display;
  style_registry.window = main_window;
  style_registry.screen = screen;
  style_registry.gc = default_gc;
  // Colours in the order fill, active (pressed), border, text.
  if (const Theme* theme = options.theme()) {
    const Palette& p = theme->palette;
    style_registry.add_style("default", palette_rgb(p.surface), palette_rgb(p.border),
                             palette_rgb(p.foreground), palette_rgb(p.foreground), 6, 1, main_font);
  } else {
    style_registry.add_style("default", {225, 225, 225}, {120, 120, 120}, {60, 60, 60},
                             {20, 20, 20}, 6, 1, main_font);
  }
  style_registry.add_style("dark", {45, 45, 48}, {20, 20, 22}, {200, 200, 200}, {240, 240, 240}, 6,
                           1, main_font);
  for (size_t i = 0; i < style_registry.styles.size(); ++i)
    if (style_registry.styles[i].name == "default") {
      style_registry.current = static_cast<int>(i);
      break;
    }
}

// The window manager keeps the window from being made smaller than its layout can show; the
// place and size given are the user's (a --geometry or the default), to be kept as they are.
void ask_least_size(int x, int y, int width, int height) {
  XSizeHints* hints = XAllocSizeHints();
  if (hints == nullptr) return;
  hints->flags = PMinSize | USPosition | USSize;
  hints->x = x;
  hints->y = y;
  hints->width = width;
  hints->height = height;
  hints->min_width = least_window_width;
  hints->min_height = least_window_height;
  XSetWMNormalHints(display, main_window, hints);
  XFree(hints);
}

}  // namespace

int focus_box_at(int x, int y) { return entry_focus_box_at(x, y); }

int open_main_window(const CommonOptions& options, Atom& wm_delete_window) {
  // XOpenDisplay would wait for ever on a server that never answers.
  display = display_answers(std::getenv("DISPLAY"), display_answer_timeout_ms)
                ? XOpenDisplay(nullptr)
                : nullptr;
  if (display == nullptr) {
    std::fputs("sparkrec: cannot open display\n", stderr);
    return 1;
  }
  install_x_connection_fault_handlers();
  const int screen = DefaultScreen(display);
  const unsigned long background = background_pixel(options, screen);
  const unsigned long border = BlackPixel(display, screen);

  int x = 20, y = 20;
  int width = options.width != 0 ? options.width : layout_width;
  int height = options.height != 0 ? options.height : layout_height;
  if (width < least_window_width || height < least_window_height) {
    const int given_width = width, given_height = height;
    width = std::max(width, least_window_width);
    height = std::max(height, least_window_height);
    // Only a --geometry can be this small; the note says what was made of it.
    if (options.verbosity >= 0)
      std::fprintf(stderr, "sparkrec: --geometry %dx%d raised to %dx%d, the least that shows all\n",
                   given_width, given_height, width, height);
  }
  if (options.fullscreen) {
    x = 0;
    y = 0;
    width = DisplayWidth(display, screen) - 2;  // room for the border on both sides
    height = DisplayHeight(display, screen) - 2;
  }
  main_window =
      XCreateSimpleWindow(display, RootWindow(display, screen), x, y, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), 1, border, background);
  follow_window(display, main_window, width, height, background);

  if (!options.logging_path.empty() || !options.screenshot_path.empty()) {
    // From before the log is opened until the worker runs, a stop signal waits for its handler.
    const StopSignalHold hold;
    // Without a pipe the worker still runs; a stop signal is then seen when its wait ends.
    create_wake_pipe();
    // The log is opened before the window is mapped: a refused file ends the run unseen.
    if (!options.logging_path.empty()) {
      std::string error;
      if (!event_log.open(options.logging_path, "sparkrec", {"process_count", "procs_running"},
                          error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        std::exit(2);
      }
      std::atexit(event_log_shutdown);
    }
    install_stop_signal_handlers();
    try {
      std::thread(background_worker, display, main_window, options).detach();
    } catch (const std::system_error& e) {
      std::fprintf(stderr, "error: cannot start the background worker: %s\n", e.what());
      std::exit(1);
    }
    background_worker_started = true;
  }

  XStoreName(display, main_window, "sparkrec - tool_panels");
  name_window_and_set_icon(display, main_window);
  ask_least_size(x, y, width, height);
  XSelectInput(display, main_window, event_mask);
  wm_delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, main_window, &wm_delete_window, 1);
  XMapWindow(display, main_window);

  default_gc = DefaultGC(display, screen);
  register_styles(options, screen);
  create_window_widgets();
  fit_widgets_to_window(width, height);
  install_window_actions();
  show_example_data("mock data (launch)");
  redraw_window();
  return 0;
}

void run_event_loop(Atom wm_delete_window) {
  XEvent event;
  do {
    XNextEvent(display, &event);
  } while (handle_event(event, wm_delete_window));
}

int close_main_window() {
  if (background_worker_started) {
    // Holding the display lock waits out a screenshot in progress and keeps the next one from
    // starting. The process then ends here with exit 0 and the shutdown row, unless a finished
    // screenshot has already claimed the end with its own status.
    XLockDisplay(display);
    end_process(0);
  }
  style_registry.clear();
  // What was made on this connection dies with it; nothing may be found again by a later one.
  release_window_snapshot(display);
  stop_following_window();
  release_display_caches(display);
  XCloseDisplay(display);
  display = nullptr;
  return 0;
}

int run_main_window(const CommonOptions& options) {
  // Drawing buffers follow the window's size: a fixed threshold keeps the large ones mapped of
  // their own, so that what a giant window took goes back to the system once it shrinks (glibc
  // would otherwise raise the threshold past them and keep them in the heap).
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  Atom wm_delete_window = 0;
  int status = open_main_window(options, wm_delete_window);
  if (status != 0) return status;
  run_event_loop(wm_delete_window);
  return close_main_window();
}
