// For GoogleTest: one private Xvfb for the whole test process, named in DISPLAY while the tests
// run. Register it at namespace scope of a test file:
//   testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);
// or, for a 16-bit screen, `new XvfbEnvironment(16)`.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/xvfb_server.h"

struct XvfbEnvironment : testing::Environment {
  XvfbServer server;

  // A 24-bit screen unless the suite asks for another depth.
  explicit XvfbEnvironment(int depth = 24) { server.depth = depth; }

  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    setenv("DISPLAY", server.display_name.c_str(), 1);
  }

  void TearDown() override {
    server.stop();
    unsetenv("DISPLAY");
  }
};
