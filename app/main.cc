// Program entry. The toolkit's common options are taken first; what is left chooses the mode:
// a console recording run, one scripted --logic command, or, with nothing left and a display
// named, the window.
//
// A console or scripted run ends here: its result is printed, the console log gets its shutdown
// row, and the exit code says whether anything was lost on the way (a report or a log row that
// could not be written makes a success 1) or the run was cut short by a stop signal (128 + its
// number); with --until-exit --cmd a run that went well ends with the command's status.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/sparkrec_app.h"
#include "frame/common_options.h"
#include "recorder/example_recording.h"
#include "recorder/output_watch.h"
#include "recorder/run_result.h"
#include "recorder/stop_signals.h"
#include "run/console_log.h"
#include "run/interval_forwarding.h"
#include "run/live_progress.h"
#include "run/run_recorder.h"

// A standard stream the caller closed is reopened on /dev/null for reading only: writing to it
// then fails and is reported, instead of landing in whatever file the program opens next and
// gets descriptor 1 or 2 (the console log, say).
static void keep_standard_descriptors_taken() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", O_RDONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

// Output that the common options printed (help, version, the theme list) must have arrived.
static int printed(int exit_code) {
  if (int error = flush_standard_output()) {
    report_write_error(error);
    return 1;
  }
  return exit_code;
}

// `run` makes the result; it is printed from where it was made, never copied (a long recording's
// report is tens of megabytes).
template <typename Run>
static int console_run(const Run& run) {
  install_console_stop_handlers();
  watch_standard_output();
  // Only here, never in the window: a console or scripted recording on a terminal shows how far
  // it is on standard error (erased before the report).
  enable_live_progress(common_options.verbosity < 0);
  const RunResult result = run();
  int exit_code = result.exit_code;
  if (!result.print() && exit_code == 0) exit_code = 1;
  // The shutdown row now rather than at exit, so that its failure can still show in the code.
  console_log_shutdown();
  if (console_log_write_failed && exit_code == 0) exit_code = 1;
  if (int signal_number = stop_signal()) exit_code = 128 + signal_number;
  if (standard_output_pipe_closed() && stop_signal() == 0) {
    // Everything is in order now; end the way a program on a closed pipe is expected to.
    std::fflush(stderr);
    signal(SIGPIPE, SIG_DFL);
    raise(SIGPIPE);
    exit_code = 128 + SIGPIPE;
  }
  // --until-exit --cmd ends as a wrapper does, unless something of sparkrec's own failed.
  if (exit_code == 0 && result.command_status >= 0) exit_code = result.command_status;
  return exit_code;
}

// args[0] is "--logic"; the command follows.
static int run_logic_command(const std::vector<std::string>& args) {
  const std::string command = args.size() > 1 ? args[1] : std::string();
  if (command == "mock") return console_run(make_example_recording);
  if (command == "selftest") return console_run([] { return run_recorder({"--selftest"}); });
  if (command == "run") {
    const std::vector<std::string> run_args(args.begin() + 2, args.end());
    return console_run([&] { return run_recorder(run_args); });
  }
  std::fputs("sparkrec: unknown logic command\n", stderr);
  return 2;
}

static int run_program(int argc, char** argv) {
  keep_standard_descriptors_taken();
  // First, in every mode: the window shares its display connection with a worker thread.
  XInitThreads();
  const std::vector<std::string> given(argv + 1, argv + argc);

  switch (parse_common_options(argc, argv, sparkrec_app, common_options)) {
    case 1:
      return printed(0);
    case 2:
      return 2;
  }

  std::vector<std::string> args = common_options.app_args;
  for (std::string& token : forwarded_interval_pairs(given)) args.push_back(std::move(token));

  if (!args.empty() && args[0] == "--logic") return run_logic_command(args);
  if (!args.empty()) {
    // The behaviour stays; only what --interval means here is said.
    const bool selftest = std::find(args.begin(), args.end(), "--selftest") != args.end();
    const std::string note = log_interval_note(
        given, common_options.interval,
        selftest ? selftest_sample_interval : default_sample_interval);
    if (!note.empty() && common_options.verbosity >= 0) std::fprintf(stderr, "%s\n", note.c_str());
    return console_run([&] { return run_recorder(args); });
  }
  // Any value of DISPLAY, even an empty one, asks for the window.
  if (std::getenv("DISPLAY")) return run_main_window(common_options);
  // Nothing left for the recorder: its own answer is the need-pid usage.
  return console_run([] { return run_recorder({}); });
}

int main(int argc, char** argv) {
  // Memory that runs out ends the program with a message and 1, never by abort; what the run
  // started is stopped on the way out (the recorder's guards).
  try {
    return run_program(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("sparkrec: out of memory\n", stderr);
    return 1;
  }
}
