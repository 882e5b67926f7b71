#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include "render/window_snapshot.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <map>
#include <string>

#include "app/redraw_window.h"
#include "frame/look_settings.h"
#include "render/window_canvas.h"
#include "tests/support/in_process_window.h"
#include "tests/support/xvfb_environment.h"
#include "widgets/entry.h"
#include "widgets/label.h"

namespace {

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

constexpr uint32_t black = 0x000000;

// Each test starts from no snapshot at all, as the program does, in the mode it names.
struct Snapshot : InProcessWindow {
  Capture drawn;  // the window as the full redraw leaves it

  void start(RenderMode mode) {
    render_mode() = mode;
    if (window_snapshot.pixmap) XFreePixmap(display, window_snapshot.pixmap);
    window_snapshot = WindowSnapshot{};
    redraw_window();
    XSync(display, False);
    drawn = capture_window(display, main_window);
  }

  // The state after the first Expose: answered false, then the redraw takes the picture.
  void start_with_snapshot(RenderMode mode) {
    start(mode);
    ASSERT_FALSE(restore_exposed(display, main_window, 0, 0, 760, 560));
    redraw_window();
    ASSERT_TRUE(window_snapshot.valid);
  }

  void blacken() {
    XSetForeground(display, default_gc, BlackPixel(display, DefaultScreen(display)));
    XFillRectangle(display, main_window, default_gc, 0, 0, 760, 560);
    XSync(display, False);
  }

  Capture now() {
    XSync(display, False);
    return capture_window(display, main_window);
  }

  // The window knows its size and map state from its StructureNotify events, which the event
  // loop hands over; the other events stay queued.
  static void take_structure_events() {
    XSync(display, False);
    XEvent event;
    for (int type : {ConfigureNotify, MapNotify, UnmapNotify})
      while (XCheckTypedWindowEvent(display, main_window, type, &event))
        handle_event(event, wm_delete_window);
  }

  static bool same_inside(const Capture& a, const Capture& b, int left, int top, int right,
                          int bottom) {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        if (a.at(x, y) != b.at(x, y)) return false;
    return true;
  }
};

TEST_F(Snapshot, ImmediateModeKeepsNoPictureAndAlwaysRedraws) {
  start(RenderMode::Immediate);
  EXPECT_FALSE(restore_exposed(display, main_window, 0, 0, 760, 560));
  redraw_window();
  EXPECT_FALSE(restore_exposed(display, main_window, 0, 0, 760, 560));
  EXPECT_EQ(window_snapshot.pixmap, 0u);
  EXPECT_TRUE(window_snapshot.exposed);
}

TEST_F(Snapshot, FirstExposeAnswersFalseThenTheRedrawTakesThePicture) {
  for (RenderMode mode : {RenderMode::Dirty, RenderMode::Retained}) {
    start(mode);
    EXPECT_EQ(window_snapshot.pixmap, 0u);  // no picture before the first Expose
    EXPECT_FALSE(restore_exposed(display, main_window, 0, 0, 760, 560));
    EXPECT_TRUE(window_snapshot.exposed);
    redraw_window();
    EXPECT_NE(window_snapshot.pixmap, 0u);
    EXPECT_TRUE(window_snapshot.valid);
    EXPECT_EQ(window_snapshot.width, 760);
    EXPECT_EQ(window_snapshot.height, 560);
    EXPECT_EQ(window_snapshot.window, main_window);

    const Pixmap first = window_snapshot.pixmap;
    redraw_window();
    EXPECT_EQ(window_snapshot.pixmap, first);  // refreshed in place

    blacken();
    EXPECT_TRUE(restore_exposed(display, main_window, 0, 0, 760, 560));
    EXPECT_EQ(now(), drawn);
  }
}

TEST_F(Snapshot, DirtyCopiesOnlyTheDamageInsideTheWindow) {
  start_with_snapshot(RenderMode::Dirty);
  blacken();
  // Partly outside: only (0, 0)-(120, 50) lies in the window.
  EXPECT_TRUE(restore_exposed(display, main_window, -30, -10, 150, 60));
  Capture c = now();
  EXPECT_TRUE(same_inside(c, drawn, 0, 0, 120, 50));
  EXPECT_EQ(c.count(black, 0, 0, 760, 560), 760 * 560 - 120 * 50);
  EXPECT_GT(drawn.count(0x141414, 0, 0, 120, 50), 0);  // the restored part holds "PID:"

  // Wholly outside: nothing is copied, and still the event is handled.
  EXPECT_TRUE(restore_exposed(display, main_window, 760, 0, 50, 50));
  EXPECT_TRUE(restore_exposed(display, main_window, -50, -50, 50, 50));
  EXPECT_EQ(now(), c);

  // An empty rectangle restores the whole window.
  EXPECT_TRUE(restore_exposed(display, main_window, 300, 300, 0, 10));
  EXPECT_EQ(now(), drawn);
}

TEST_F(Snapshot, RetainedRestoresTheWholeWindowForAnyDamage) {
  start_with_snapshot(RenderMode::Retained);
  blacken();
  EXPECT_TRUE(restore_exposed(display, main_window, 700, 500, 10, 10));
  EXPECT_EQ(now(), drawn);
}

TEST_F(Snapshot, AnotherWindowIsNotRestored) {
  start_with_snapshot(RenderMode::Retained);
  Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 760, 560, 0, 0, 0);
  EXPECT_FALSE(restore_exposed(display, other, 0, 0, 10, 10));
  XDestroyWindow(display, other);
}

TEST_F(Snapshot, ResizeInvalidatesUntilTheNextRedraw) {
  start_with_snapshot(RenderMode::Dirty);
  XResizeWindow(display, main_window, 800, 600);
  ASSERT_TRUE(wait_until([] {
    take_structure_events();
    return window_canvas.width == 800;
  }));
  EXPECT_FALSE(restore_exposed(display, main_window, 0, 0, 10, 10));
  EXPECT_FALSE(window_snapshot.valid);
  redraw_window();
  EXPECT_TRUE(window_snapshot.valid);
  EXPECT_EQ(window_snapshot.width, 800);
  EXPECT_EQ(window_snapshot.height, 600);
  EXPECT_TRUE(restore_exposed(display, main_window, 0, 0, 10, 10));

  XResizeWindow(display, main_window, 760, 560);
  ASSERT_TRUE(wait_until([] {
    take_structure_events();
    return window_canvas.width == 760;
  }));
}

TEST_F(Snapshot, HiddenWindowKeepsTheOldPicture) {
  start_with_snapshot(RenderMode::Retained);
  const Pixmap picture = window_snapshot.pixmap;
  XUnmapWindow(display, main_window);
  ASSERT_TRUE(wait_until([] {
    take_structure_events();
    return window_canvas.mapped == false;
  }));
  status_label->text = "changed while hidden";
  redraw_window();
  EXPECT_EQ(window_snapshot.pixmap, picture);
  EXPECT_TRUE(window_snapshot.valid);
  status_label->text.clear();

  XMapWindow(display, main_window);
  ASSERT_TRUE(wait_until([] {
    take_structure_events();
    return window_canvas.mapped == true && window_viewable(display, main_window);
  }));
  blacken();
  EXPECT_TRUE(restore_exposed(display, main_window, 0, 0, 760, 560));
  EXPECT_EQ(now(), drawn);  // the picture from before, not the hidden redraw
}

}  // namespace

namespace {

// Another client's window over part of ours, as a dialog or a menu would be.
struct Cover {
  Window window = 0;
  Cover(int x, int y, int width, int height) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0xFF0000;
    window = XCreateWindow(display, DefaultRootWindow(display), x, y, width, height, 0,
                           CopyFromParent, InputOutput, CopyFromParent,
                           CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, window);
    XSync(display, False);
  }
  ~Cover() {
    XDestroyWindow(display, window);
    XSync(display, False);
  }
  void lift() {
    XUnmapWindow(display, window);
    XSync(display, False);
  }
};

// Hands every queued event of the window to the event loop's dispatcher.
void dispatch_pending_events(Atom wm_delete_window) {
  XSync(display, False);
  while (XPending(display)) {
    XEvent event;
    XNextEvent(display, &event);
    handle_event(event, wm_delete_window);
  }
}

}  // namespace

TEST_F(Snapshot, PictureTakenWhileCoveredIsNotUsedForTheCoveredPart) {
  for (RenderMode mode : {RenderMode::Dirty, RenderMode::Retained}) {
    start_with_snapshot(mode);
    dispatch_pending_events(wm_delete_window);
    {
      // The caption changes while the window's top-left corner is hidden: the new picture
      // cannot show it there, so uncovering must not bring back the old one.
      Cover cover(20 + 1, 20 + 1, 200, 60);
      pid_label->text = "Process id:";
      redraw_window();
      dispatch_pending_events(wm_delete_window);
      cover.lift();
      dispatch_pending_events(wm_delete_window);
    }
    const Capture shown = now();
    redraw_window();
    EXPECT_EQ(shown, now()) << "mode " << static_cast<int>(mode);
    pid_label->text = "PID:";
  }
}

namespace {

enum class CoverPlace { OverTheChange, Elsewhere, WholeWindow };

// The window's top-left corner on the root: the covers are placed in window pixels.
void window_origin(int& x, int& y) {
  Window child = 0;
  XTranslateCoordinates(display, main_window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
}

}  // namespace

// Whatever a cover meets, what the window shows once it is gone is what a full redraw draws: the
// status line changed while the window was covered, the redraw made either after its
// VisibilityNotify was handled or before (the copy then met the window covered before the program
// knew it), the cover over the change, elsewhere or over the whole window.
TEST_F(Snapshot, NothingStaleIsShownAfterACoverInAnyMode) {
  int origin_x = 0, origin_y = 0;
  window_origin(origin_x, origin_y);
  for (RenderMode mode : {RenderMode::Immediate, RenderMode::Dirty, RenderMode::Retained})
    for (CoverPlace place : {CoverPlace::OverTheChange, CoverPlace::Elsewhere,
                             CoverPlace::WholeWindow})
      for (bool redraw_before_events : {false, true}) {
        SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)) + ", cover " +
                     std::to_string(static_cast<int>(place)) +
                     (redraw_before_events ? ", redrawn before the cover's events"
                                           : ", redrawn after them"));
        start(mode);
        ASSERT_FALSE(restore_exposed(display, main_window, 0, 0, 760, 560));
        redraw_window();
        dispatch_pending_events(wm_delete_window);
        {
          Cover cover = place == CoverPlace::OverTheChange
                            ? Cover(origin_x + 10, origin_y + 180, 400, 40)
                        : place == CoverPlace::Elsewhere
                            ? Cover(origin_x + 400, origin_y + 300, 200, 150)
                            : Cover(origin_x - 5, origin_y - 5, 780, 580);
          status_label->text = "changed while covered";
          if (!redraw_before_events) dispatch_pending_events(wm_delete_window);
          redraw_window();
          dispatch_pending_events(wm_delete_window);
          cover.lift();
          dispatch_pending_events(wm_delete_window);
        }
        dispatch_pending_events(wm_delete_window);
        const Capture shown = now();
        redraw_window();
        EXPECT_EQ(shown, now());
        status_label->text.clear();
      }
}

// A cover that comes after the picture was taken changes nothing in it: the Expose that follows
// the cover is answered from the picture, with no redraw. (The caption is changed without a
// redraw, so that a redraw would show.)
TEST_F(Snapshot, ACoverAfterThePictureLeavesThePictureInUse) {
  int origin_x = 0, origin_y = 0;
  window_origin(origin_x, origin_y);
  for (RenderMode mode : {RenderMode::Dirty, RenderMode::Retained}) {
    start_with_snapshot(mode);
    dispatch_pending_events(wm_delete_window);
    {
      Cover cover(origin_x + 10, origin_y + 10, 300, 200);
      dispatch_pending_events(wm_delete_window);
      EXPECT_TRUE(window_snapshot.valid) << "mode " << static_cast<int>(mode);
      pid_label->text = "Process id:";
      cover.lift();
      dispatch_pending_events(wm_delete_window);
    }
    EXPECT_EQ(now(), drawn) << "mode " << static_cast<int>(mode);
    pid_label->text = "PID:";
    redraw_window();
  }
}

// Typing into the window while three windows cover its report view: what reaches the event loop
// is the key presses (the window asks for no releases) and the covers' few events. A copy of the covered
// window into the picture used to bring one GraphicsExpose per covered rectangle on every
// keystroke, and every copy a NoExpose.
TEST_F(Snapshot, TypingIntoACoveredWindowBringsTheEventLoopOnlyTheKeys) {
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor))
    GTEST_SKIP() << "the server has no XTEST extension";
  constexpr int keys = 200;
  int origin_x = 0, origin_y = 0;
  window_origin(origin_x, origin_y);
  const KeyCode typed = XKeysymToKeycode(display, XK_x);
  const KeyCode erased = XKeysymToKeycode(display, XK_BackSpace);
  for (RenderMode mode : {RenderMode::Immediate, RenderMode::Dirty, RenderMode::Retained}) {
    SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)));
    start(mode);
    ASSERT_FALSE(restore_exposed(display, main_window, 0, 0, 760, 560));
    redraw_window();
    // The keys go to the window under the pointer: the command field, which the press focuses.
    XTestFakeMotionEvent(display, DefaultScreen(display), origin_x + 300, origin_y + 68, 0);
    XTestFakeButtonEvent(display, 1, True, 0);
    XTestFakeButtonEvent(display, 1, False, 0);
    dispatch_pending_events(wm_delete_window);
    Cover left(origin_x + 40, origin_y + 230, 200, 120);
    Cover middle(origin_x + 300, origin_y + 260, 150, 200);
    Cover right(origin_x + 500, origin_y + 220, 200, 100);

    std::map<int, int> reached;  // by event type
    for (int i = 0; i < keys; ++i) {
      const KeyCode key = i % 2 == 0 ? typed : erased;
      XTestFakeKeyEvent(display, key, True, 0);
      XTestFakeKeyEvent(display, key, False, 0);
    }
    XFlush(display);
    ASSERT_TRUE(wait_until([&] {
      while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        ++reached[event.type];
        handle_event(event, wm_delete_window);
      }
      return reached[KeyPress] == keys;
    })) << reached[KeyPress] << " of " << keys << " keys arrived";
    XSync(display, False);
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      ++reached[event.type];
      handle_event(event, wm_delete_window);
    }
    int all = 0;
    for (const auto& [type, count] : reached) all += count;
    EXPECT_EQ(reached[GraphicsExpose], 0);
    EXPECT_EQ(reached[NoExpose], 0);
    EXPECT_EQ(reached[KeyPress], keys);
    EXPECT_LE(all, keys + 16) << "events besides the keys: " << all - keys;
    EXPECT_TRUE(command_entry->text.empty()) << "typed and erased in turn";
  }
}
