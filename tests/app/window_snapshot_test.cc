#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include "render/window_snapshot.h"

#include <X11/Xlib.h>

#include "app/redraw_window.h"
#include "frame/look_settings.h"
#include "render/window_canvas.h"
#include "tests/support/in_process_window.h"
#include "tests/support/xvfb_environment.h"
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
