// Typing into a field that holds a long text, on a private Xvfb: one KeyPress through the
// window's own dispatcher (XLookupString, the entry, the full redraw of the window), then XSync,
// so the figures include the server's work. Iterations alternate a typed character and
// BackSpace, so the text keeps its length.
//
// BM_TypingMemory types a few thousand keys into a field of 20,000 characters and reports the
// process's resident memory before and after: typing must not make it grow.
//
// The common options come after Google Benchmark's own: `typing_bench --theme nord`.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstring>
#include <string>

#include "app/main_window.h"
#include "app/redraw_window.h"
#include "app/window_handles.h"
#include "bench/window_bench_main.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_probe.h"
#include "widgets/entry.h"

namespace {

Atom wm_delete_window = 0;

XEvent key_event(KeySym keysym) {
  XEvent event{};
  event.xkey.type = KeyPress;
  event.xkey.display = display;
  event.xkey.window = main_window;
  event.xkey.keycode = XKeysymToKeycode(display, keysym);
  return event;
}

XEvent pointer_event(int type, int x, int y) {
  XEvent event{};
  event.xbutton.type = type;
  event.xbutton.display = display;
  event.xbutton.window = main_window;
  event.xbutton.x = x;
  event.xbutton.y = y;
  event.xbutton.button = 1;
  return event;
}

// The command field focused, holding `length` characters, the caret at the end.
void fill_command_field(int length) {
  handle_event(pointer_event(ButtonPress, 300, 68), wm_delete_window);
  handle_event(pointer_event(ButtonRelease, 300, 68), wm_delete_window);
  std::string text;
  for (int i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
  command_entry->set_text(text);
  redraw_window();
  XSync(display, True);
}

long resident_kb() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, status))
    if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atol(line + 6);
  std::fclose(status);
  return kb;
}

void BM_Keystroke(benchmark::State& state) {
  fill_command_field(static_cast<int>(state.range(0)));
  const XEvent typed = key_event(XK_x), erased = key_event(XK_BackSpace);
  bool type_next = true;
  for (auto _ : state) {
    handle_event(type_next ? typed : erased, wm_delete_window);
    XSync(display, True);
    type_next = !type_next;
  }
  state.counters["length"] = static_cast<double>(command_entry->text.size());
}
BENCHMARK(BM_Keystroke)
    ->ArgName("chars")
    ->Arg(0)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(20000)
    ->Unit(benchmark::kMicrosecond);

void BM_TypingMemory(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  const XEvent typed = key_event(XK_x);
  for (auto _ : state) {
    state.PauseTiming();
    fill_command_field(20000);
    const long before = resident_kb();
    state.ResumeTiming();
    for (int i = 0; i < keys; ++i) {
      handle_event(typed, wm_delete_window);
      XSync(display, True);
    }
    state.PauseTiming();
    state.counters["rss_before_kb"] = static_cast<double>(before);
    state.counters["rss_after_kb"] = static_cast<double>(resident_kb());
    state.counters["rss_growth_kb"] = static_cast<double>(resident_kb() - before);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * keys);
}
BENCHMARK(BM_TypingMemory)
    ->ArgName("keys")
    ->Arg(3000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return run_window_benchmarks(argc, argv, "typing_bench", wm_delete_window);
}
