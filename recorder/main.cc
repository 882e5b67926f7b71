// Program entry. The toolkit's common options are taken first; what is left chooses the mode:
// a console recording run, one scripted --logic command, or, with nothing left and a display
// named, the window.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/common_options.h"
#include "recorder/example_recording.h"
#include "recorder/interval_forwarding.h"
#include "recorder/recorder.h"
#include "recorder/run_result.h"
#include "recorder/sparkrec_app.h"
#include "widgets/main_window.h"

static int print_result(const RunResult& result) {
  result.print();
  return result.exit_code;
}

// args[0] is "--logic"; the command follows.
static int run_logic_command(const std::vector<std::string>& args) {
  const std::string command = args.size() > 1 ? args[1] : std::string();
  if (command == "mock") return print_result(make_example_recording());
  if (command == "selftest") return print_result(run_recorder({"--selftest"}));
  if (command == "run")
    return print_result(run_recorder(std::vector<std::string>(args.begin() + 2, args.end())));
  std::fputs("sparkrec: unknown logic command\n", stderr);
  return 2;
}

int main(int argc, char** argv) {
  // First, in every mode: the window shares its display connection with a worker thread.
  XInitThreads();
  const std::vector<std::string> given(argv + 1, argv + argc);

  switch (parse_common_options(argc, argv, sparkrec_app, common_options)) {
    case 1:
      return 0;
    case 2:
      return 2;
  }

  std::vector<std::string> args = common_options.app_args;
  for (std::string& token : forwarded_interval_pairs(given)) args.push_back(std::move(token));

  if (!args.empty() && args[0] == "--logic") return run_logic_command(args);
  if (!args.empty()) return print_result(run_recorder(args));
  // Any value of DISPLAY, even an empty one, asks for the window.
  if (std::getenv("DISPLAY")) return run_main_window(common_options);
  // Nothing left for the recorder: its own answer is the need-pid usage.
  return print_result(run_recorder({}));
}
