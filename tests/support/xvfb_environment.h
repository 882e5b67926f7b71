// For GoogleTest: one private Xvfb for the whole test process, named in DISPLAY while the tests
// run. Register it at namespace scope of every test file that needs a display:
//   testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);
// or, for a 16-bit screen, `new XvfbEnvironment(16)`. However many files of one executable
// register it, the process starts one server: the first environment set up starts it (with its
// depth), the last one torn down stops it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/xvfb_server.h"

struct XvfbEnvironment : testing::Environment {
  struct Shared {
    XvfbServer server;
    int users = 0;
  };
  static Shared& shared() {
    static Shared instance;
    return instance;
  }

  // A 24-bit screen unless the suite asks for another depth.
  explicit XvfbEnvironment(int depth = 24) : depth(depth) {}

  void SetUp() override {
    Shared& s = shared();
    if (s.users++ > 0) return;
    s.server.depth = depth;
    std::string error;
    ASSERT_TRUE(s.server.start(error)) << error;
    setenv("DISPLAY", s.server.display_name.c_str(), 1);
  }

  void TearDown() override {
    Shared& s = shared();
    if (--s.users > 0) return;
    s.server.stop();
    unsetenv("DISPLAY");
  }

 private:
  int depth;
};
