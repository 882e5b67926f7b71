// For GoogleTest: one private Xvfb for the whole test process, named in DISPLAY while the tests
// run. Register it at namespace scope of a test file:
//   testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/xvfb_server.h"

struct XvfbEnvironment : testing::Environment {
  XvfbServer server;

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
