// A test of the built program's window, driven from outside as a user drives it: the program is
// started with the toolkit's look variables cleared, its window found by its title once mapped,
// read back through captures of the test's own connection and given input through xdotool.
// Suites derive their fixture from it and add what they look for. Needs SPARKREC_BINARY.
#pragma once

#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_probe.h"
#include "tests/support/xdotool.h"

struct ProgramWindowTest : testing::Test {
  static constexpr const char* title = "sparkrec - tool_panels";

  Display* probe = nullptr;  // the test's own connection
  ChildProcess program;
  Window window = 0;

  void SetUp() override {
    probe = XOpenDisplay(nullptr);
    ASSERT_NE(probe, nullptr);
    install_counting_x_error_handler();
  }
  void TearDown() override {
    program.kill_and_reap();
    if (probe) XCloseDisplay(probe);
  }

  // Starts the program with `args` and the toolkit's variables cleared, but those in `set`.
  void start_program(const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, std::string>>& set = {}) {
    std::vector<std::string> argv = {SPARKREC_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    // The child removes after it sets: a variable given in `set` must not be on that list.
    std::vector<std::string> cleared;
    for (const char* name :
         {"QUILLKIT_THEME", "QUILLKIT_RENDER_MODE", "QUILLKIT_ROUNDED", "QUILLKIT_NO_CACHE"}) {
      bool given = false;
      for (const auto& [set_name, value] : set) given = given || set_name == name;
      if (!given) cleared.push_back(name);
    }
    program.out.clear();  // the same record serves one run after another
    program.err.clear();
    ASSERT_TRUE(program.start(argv, set, cleared)) << program.start_error;
  }
  // Waits until the program's window is mapped.
  void wait_for_mapped_window() {
    ASSERT_TRUE(wait_until([&] {
      window = find_window_by_name(probe, title);
      return (window && window_viewable(probe, window)) || !program.running();
    })) << "no window";
    ASSERT_TRUE(program.running()) << program.err;
  }
  // Both.
  void start_window(const std::vector<std::string>& args,
                    const std::vector<std::pair<std::string, std::string>>& set = {}) {
    start_program(args, set);
    if (!HasFatalFailure()) wait_for_mapped_window();
  }

  // Waits until `condition` holds for what the window shows; false at once when the window can
  // no longer be read.
  bool shows(const std::function<bool(const Capture&)>& condition) {
    bool lost = false;
    return wait_until([&] {
             const Capture c = capture_window(probe, window);
             lost = c.pixels.empty();
             return lost || condition(c);
           }) &&
           !lost;
  }
  // Waits until `condition` holds for what the program has written; false if it ended.
  bool prints(const std::function<bool()>& condition) {
    return wait_until([&] { return !program.running() || condition(); }) && program.running();
  }

  void user(const std::vector<std::string>& args) { ASSERT_EQ(xdotool(args), ""); }
  void click(int x, int y, int button = 1) {
    user({"mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y),
          "click", std::to_string(button)});
  }
};
