// Program entry: every argument after the program name goes to one recording run, or, after a
// leading --logic, to one scripted command. The result is printed and its exit code returned.
#include <X11/Xlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "recorder/example_recording.h"
#include "recorder/recorder.h"
#include "recorder/run_result.h"

// args[0] is "--logic"; the command follows.
static int run_logic_command(const std::vector<std::string>& args) {
  const std::string command = args.size() > 1 ? args[1] : std::string();
  RunResult result;
  if (command == "mock") {
    result = make_example_recording();
  } else if (command == "selftest") {
    result = run_recorder({"--selftest"});
  } else if (command == "run") {
    result = run_recorder(std::vector<std::string>(args.begin() + 2, args.end()));
  } else {
    std::fputs("sparkrec: unknown logic command\n", stderr);
    return 2;
  }
  result.print();
  return result.exit_code;
}

int main(int argc, char** argv) {
  // First, in every mode: the window shares its display connection with a worker thread.
  XInitThreads();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--logic") return run_logic_command(args);
  RunResult result = run_recorder(args);
  result.print();
  return result.exit_code;
}
