#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include "widgets/widget_core.h"

#include <cstdlib>
#include <vector>

#include "frame/look_settings.h"
#include "tests/support/scoped_env.h"
#include "widgets/toolkit_window.h"

namespace {

// The rounded look on (as any theme sets it) for one test, restored afterwards.
struct RoundedLook {
  RoundedStyle saved = rounded_style;
  ScopedEnv variable{"QUILLKIT_ROUNDED", nullptr};
  RoundedLook() { rounded_style.enabled = true; }
  ~RoundedLook() { rounded_style = saved; }
};

TEST(WidgetCore, RectangleKeptByItsEdges) {
  WidgetCore core("GtkButton", "Record", 20, 140, 150, 34);
  EXPECT_EQ(core.right, 170);
  EXPECT_EQ(core.bottom, 174);
  EXPECT_EQ(core.width(), 150);
  EXPECT_EQ(core.height(), 34);
  EXPECT_TRUE(core.visible);
  EXPECT_TRUE(core.sensitive);
  EXPECT_FALSE(core.has_focus);
  EXPECT_EQ(core.style_name, "");
}

// The window's handles as they are before it is set up, for one test, restored afterwards.
struct NoWindowYet {
  Display* saved_display = display;
  Window saved_window = main_window;
  GC saved_gc = default_gc;
  std::vector<Style> saved_styles = style_registry.styles;
  NoWindowYet() {
    display = nullptr;
    main_window = 0;
    default_gc = nullptr;
    style_registry.styles.clear();
  }
  ~NoWindowYet() {
    display = saved_display;
    main_window = saved_window;
    default_gc = saved_gc;
    style_registry.styles = saved_styles;
  }
};

// Before the main window is set up (as in the fuzz targets and the display-free tests) the handles
// are empty: a widget is still built, copies them as they are, and measures with the blank style.
TEST(WidgetCore, BuiltBeforeTheWindowExists) {
  NoWindowYet no_window;
  WidgetCore core("GtkEntry", "", 145, 12, 200, 32);
  EXPECT_EQ(core.display, nullptr);
  EXPECT_EQ(core.screen, 0);
  EXPECT_EQ(core.window, 0u);
  EXPECT_EQ(core.gc, nullptr);
  EXPECT_EQ(core.styles, &style_registry);
  EXPECT_EQ(core.styles->find_style(core.style_name).font, nullptr);
}

struct HitCase {
  int px, py;
  bool square, rounded;
};

void check_hits(const WidgetCore& w, std::initializer_list<HitCase> cases) {
  for (const HitCase& c : cases) {
    EXPECT_EQ(rounded_hit_test(w, c.px, c.py), c.square)
        << "square look at " << c.px << "," << c.py;
    RoundedLook on;
    EXPECT_EQ(rounded_hit_test(w, c.px, c.py), c.rounded)
        << "rounded look at " << c.px << "," << c.py;
  }
}

TEST(RoundedHitTest, SmallWidgetLosesCornersBeyondRadius8) {
  WidgetCore button("GtkButton", "", 20, 140, 150, 34);
  check_hits(button,
             {
                 {20, 140, true, false},  // top-left pixel: 8^2 + 8^2 > 8^2
                 {28, 148, true, true},   // the corner circle's centre
                 {22, 142, true, false},
                 {23, 143, true, true},    // 5^2 + 5^2 = 50 <= 64
                 {170, 174, true, false},  // right and bottom edges belong, the corner does not
                 {20, 157, true, true},    // left edge, mid height
                 {95, 174, true, true},    // bottom edge
                 {19, 157, false, false},
                 {171, 157, false, false},
                 {95, 139, false, false},
                 {95, 175, false, false},
             });
}

TEST(RoundedHitTest, LargeWidgetUsesRadius18) {
  // 300 wide or 90 high counts as large; the radius is then capped at half the height.
  WidgetCore wide("GtkEntry", "", 0, 0, 300, 40);    // r = min(18, 20) = 18
  WidgetCore narrow("GtkEntry", "", 0, 0, 299, 40);  // r = 8
  WidgetCore tall("GtkTextView", "", 0, 0, 100, 90);
  check_hits(wide, {{5, 5, true, false}, {6, 6, true, true}});  // 13^2*2 = 338 > 324; 12^2*2 = 288
  check_hits(narrow, {{5, 5, true, true}, {1, 1, true, false}});
  check_hits(tall, {{5, 5, true, false}, {6, 6, true, true}});
}

TEST(RoundedHitTest, RoundedLookSwitchedOffByEnvironment) {
  WidgetCore button("GtkButton", "", 20, 140, 150, 34);
  RoundedLook on;
  for (const char* off : {"0", "off"}) {
    on.variable.set(off);
    EXPECT_TRUE(rounded_hit_test(button, 20, 140)) << off;
  }
  on.variable.set("OFF");
  EXPECT_FALSE(rounded_hit_test(button, 20, 140));
}

}  // namespace
