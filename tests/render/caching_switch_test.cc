// QUILLKIT_NO_CACHE is read once per process, so every value is tried in a fresh child process.
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include <X11/Xlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "render/caching_switch.h"
#include "render/colour_cache.h"
#include "render/display_caches.h"
#include "render/font_cache.h"
#include "render/text_width.h"
#include "tests/support/xvfb_environment.h"

namespace {

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

enum : int {
  switch_off = 1,        // caching_is_disabled() answered true
  fonts_uncached = 2,    // two loads of one name gave two fonts
  colours_uncached = 4,  // the colour cache stayed empty
  widths_uncached = 8,   // the width cache stayed empty
  failed = 64,
};

// Runs the caches once in a child with QUILLKIT_NO_CACHE set to `value` (null: unset) and
// reports what it saw as the exit status.
int run_caches_in_child(const char* value) {
  pid_t pid = fork();
  if (pid == 0) {
    if (value)
      setenv("QUILLKIT_NO_CACHE", value, 1);
    else
      unsetenv("QUILLKIT_NO_CACHE");
    Display* display = XOpenDisplay(nullptr);
    if (!display) _exit(failed);
    int seen = 0;
    XFontStruct* a = load_font_cached(display, "fixed");
    XFontStruct* b = load_font_cached(display, "fixed");
    if (!a || !b) _exit(failed);
    if (a != b) seen |= fonts_uncached;
    colour_pixel(display, DefaultScreen(display), 1, 2, 3);
    if (colour_cache().pixels.empty()) seen |= colours_uncached;
    text_width(a, "abc");
    if (text_width_cache().widths.empty()) seen |= widths_uncached;
    // A later change of the variable is not seen.
    setenv("QUILLKIT_NO_CACHE", (seen & fonts_uncached) ? "0" : "1", 1);
    if (caching_is_disabled() != ((seen & fonts_uncached) != 0)) _exit(failed);
    if (caching_is_disabled()) seen |= switch_off;
    _exit(seen);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : failed;
}

TEST(CachingSwitch, OnlyExactOneOrOnTurnsAllCachesOff) {
  const int all_off = switch_off | fonts_uncached | colours_uncached | widths_uncached;
  struct Case {
    const char* value;
    int expected;
  } cases[] = {
      {"1", all_off}, {"on", all_off}, {nullptr, 0}, {"", 0},   {"0", 0},
      {"true", 0},    {"ON", 0},       {"yes", 0},   {"1 ", 0}, {" 1", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(run_caches_in_child(c.value), c.expected)
        << "QUILLKIT_NO_CACHE=" << (c.value ? c.value : "(unset)");
}

// With the caches off every load is a font of its own; none may outlive its display. The child
// ends through exit(), so that in a LeakSanitizer build a font left behind fails the test.
TEST(CachingSwitch, FontsLoadedUncachedAreFreedWithTheirDisplay) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    setenv("QUILLKIT_NO_CACHE", "1", 1);
    Display* display = XOpenDisplay(nullptr);
    if (!display) _exit(failed);
    XFontStruct* a = load_font_cached(display, "fixed");
    XFontStruct* b = load_font_cached(display, "fixed");
    if (!a || !b || a == b || font_cache().uncached.size() != 2) _exit(failed);
    release_display_caches(display);
    if (!font_cache().uncached.empty()) _exit(failed);
    XCloseDisplay(display);
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(CachingSwitch, StaysUnknownUntilFirstUse) { EXPECT_EQ(caching_disabled, -1); }

}  // namespace
