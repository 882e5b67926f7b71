// A stop signal that meets a Record in a logging window: the worker ends the process while the
// event loop is about to start the command. However the two fall, nothing of the command is left
// running after the program has ended, the program ends with 0, and the log still gets its
// shutdown row.
//
// The command is typed into the Command field and started with Return or a click on Record,
// through the server's XTEST extension; the signal goes a random moment before or after. The
// command is a tagged sleep (tests/support/process_tag.h), so that whatever is left of it is
// found by its arguments and killed by its pid.
// The delays come from a seed that is printed with every failure; SPARKREC_FAULT_SEED=N runs the
// same delays again.
#include <gtest/gtest.h>  // before Xlib, whose None macro breaks it

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <ostream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/event_log_rows.h"
#include "tests/support/program_window_test.h"
#include "tests/support/signal_process.h"
#include "tests/support/process_tag.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_looks.h"
#include "tests/support/window_places.h"
#include "tests/support/xvfb_environment.h"

namespace {

testing::Environment* const xvfb = testing::AddGlobalTestEnvironment(new XvfbEnvironment);

constexpr double end_timeout = 30;  // after the signal

unsigned long long fault_seed() {
  if (const char* given = std::getenv("SPARKREC_FAULT_SEED"))
    return std::strtoull(given, nullptr, 0);
  return std::random_device{}();
}

// Another program's lock on the event log, as `flock events.csv sleep 3` holds it: the worker's
// shutdown row then waits for it before the process ends.
struct LogLock {
  int fd = -1;
  explicit LogLock(const std::string& path) {
    fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0 && flock(fd, LOCK_EX) != 0) {
      close(fd);
      fd = -1;
    }
  }
  ~LogLock() {
    if (fd >= 0) close(fd);
  }
};

enum class Starter { ReturnInCommand, RecordButton };

struct Race : ProgramWindowTest {
  TempDir dir;
  std::string log;
  std::unique_ptr<ProcessTag> tag;  // in the command's arguments
  int keycode_return = 0;

  void SetUp() override {
    ProgramWindowTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_FALSE(dir.path.empty());
    int major = 0, minor = 0, event_base = 0, error_base = 0;
    if (!XTestQueryExtension(probe, &event_base, &error_base, &major, &minor))
      GTEST_SKIP() << "the server has no XTEST extension";
    keycode_return = XKeysymToKeycode(probe, XK_Return);
  }
  void TearDown() override {
    // Whatever a failed trial left of its command goes, by its pid.
    tag.reset();
    ProgramWindowTest::TearDown();
  }

  // A logging window with the tagged command typed into the Command field, the pointer over the
  // field or on the pressed Record button, everything typed drawn.
  void prepare(int trial, Starter starter) {
    log = dir.file("events-" + std::to_string(trial) + ".csv");
    start_window({"--logging", log});
    if (HasFatalFailure()) return;
    if (!tag) tag = std::make_unique<ProcessTag>(dir);
    const std::string command = tag->sleep + " 30";
    click(command_x, command_y);
    user({"type", "--delay", "2", command});
    // Drawn once the field's text is as long as the command (6 pixels a character).
    ASSERT_TRUE(shows([&](const Capture& c) {
      const std::vector<InkLine> lines = ink_lines(c, plain.text, 150, 57, 585, 22);
      return lines.size() == 1 && lines[0].cells(6) >= static_cast<int>(command.size());
    })) << "the command was never shown in its field";
    if (starter == Starter::RecordButton) {
      user({"mousemove", "--window", std::to_string(window), std::to_string(record_x),
            std::to_string(buttons_y), "mousedown", "1"});
    }
  }

  // The press or release that starts the recording, sent now.
  void start_recording(Starter starter) {
    if (starter == Starter::ReturnInCommand) {
      XTestFakeKeyEvent(probe, keycode_return, True, 0);
      XTestFakeKeyEvent(probe, keycode_return, False, 0);
    } else {
      XTestFakeButtonEvent(probe, 1, False, 0);
    }
    XFlush(probe);
  }

  // The program ended with 0 and its shutdown row, and nothing of the command is left.
  void judge(const std::string& trial) {
    SCOPED_TRACE(trial);
    ASSERT_TRUE(program.wait_exit(end_timeout)) << "still running after the signal";
    EXPECT_EQ(program.exit_status, 0) << program.err;
    const std::string shape = event_log_shape(read_whole_file(log));
    EXPECT_TRUE(std::regex_match(shape, std::regex("Hs*S"))) << "log rows: " << shape;
    const std::string left = tag->running();
    EXPECT_EQ(left, "") << "left running";
    tag->end_all();
  }
};

// As the fault was first seen: the log locked by another program, SIGTERM, and Return in the
// Command field 30 ms later, while the worker waits for the lock to write the shutdown row.
TEST_F(Race, ReturnWhileTheEndingWaitsForALockedLogStartsNothingThatOutlivesIt) {
  constexpr int trials = 8;
  for (int trial = 0; trial < trials; ++trial) {
    ASSERT_NO_FATAL_FAILURE(prepare(trial, Starter::ReturnInCommand));
    LogLock lock(log);
    ASSERT_GE(lock.fd, 0) << "cannot lock " << log;
    ASSERT_EQ(signal_process(program.pid, SIGTERM), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    start_recording(Starter::ReturnInCommand);
    judge("trial " + std::to_string(trial));
    if (HasFatalFailure()) return;
  }
}

struct RaceMoment {
  int signal_number;
  Starter starter;
};

void PrintTo(const RaceMoment& moment, std::ostream* out) {
  *out << "SIG" << sigabbrev_np(moment.signal_number)
       << (moment.starter == Starter::ReturnInCommand ? " at Return" : " at Record");
}

struct RaceAtRandomMoments : Race, testing::WithParamInterface<RaceMoment> {};

// The signal from half a millisecond before to a millisecond after the Return or the button's
// release: before it, at the moment the event loop takes the event, and while the command is
// being started, where a signal 0.2 ms after the key once left the command running.
TEST_P(RaceAtRandomMoments, NothingOfTheCommandOutlivesTheProgram) {
  constexpr int trials = 10;
  const RaceMoment moment = GetParam();
  const unsigned long long seed = fault_seed();
  std::cout << "SPARKREC_FAULT_SEED=" << seed << "\n";
  SCOPED_TRACE("SPARKREC_FAULT_SEED=" + std::to_string(seed));
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> offset_ms(-0.5, 1.0);
  for (int trial = 0; trial < trials; ++trial) {
    ASSERT_NO_FATAL_FAILURE(prepare(trial, moment.starter));
    const double offset = offset_ms(random);
    const auto apart = std::chrono::duration<double, std::milli>(offset < 0 ? -offset : offset);
    if (offset < 0) {
      ASSERT_EQ(signal_process(program.pid, moment.signal_number), 0);
      std::this_thread::sleep_for(apart);
      start_recording(moment.starter);
    } else {
      start_recording(moment.starter);
      std::this_thread::sleep_for(apart);
      ASSERT_EQ(signal_process(program.pid, moment.signal_number), 0);
    }
    judge("trial " + std::to_string(trial) + ": SIG" + sigabbrev_np(moment.signal_number) + " " +
          std::to_string(offset) + " ms after the start");
    if (HasFatalFailure()) return;
  }
}

std::string moment_name(const testing::TestParamInfo<RaceMoment>& info) {
  return std::string(sigabbrev_np(info.param.signal_number)) +
         (info.param.starter == Starter::ReturnInCommand ? "_Return" : "_Record");
}

INSTANTIATE_TEST_SUITE_P(Signals, RaceAtRandomMoments,
                         testing::Values(RaceMoment{SIGTERM, Starter::ReturnInCommand},
                                         RaceMoment{SIGINT, Starter::ReturnInCommand},
                                         RaceMoment{SIGHUP, Starter::ReturnInCommand},
                                         RaceMoment{SIGTERM, Starter::RecordButton},
                                         RaceMoment{SIGINT, Starter::RecordButton},
                                         RaceMoment{SIGHUP, Starter::RecordButton}),
                         moment_name);

}  // namespace
