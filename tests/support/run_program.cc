/*
 * Spawns a program with its output on pipes and polls them until it exits or its time runs out.
 * Each round empties both pipes, so that a program writing more than a pipe holds can go on, and
 * then asks waitpid without blocking. When a pipe or the spawn fails, the result goes back with
 * its defaults, exit_code -1 among them.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "tests/support/process_start.h"

extern char** environ;

// Reads what is available without blocking; false once the pipe is at its end.
static bool drain(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      return false;
    } else {
      // Both errors mean the pipe is still open; any other one counts as its end.
      return errno == EAGAIN || errno == EINTR;
    }
  }
}

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const ProgramOptions& options) {
  ProgramRun run;
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return run;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return run;
  }
  // Only this end waits for nothing: the program's end blocks as a pipe does, or a large output
  // would meet EAGAIN and be cut.
  fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
  fcntl(err_pipe[0], F_SETFL, O_NONBLOCK);

  std::vector<std::string> env_strings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool removed = false;
    for (const std::string& name : options.unset_env) {
      size_t n = name.size();
      // The '=' must follow directly: removing "TZ" drops "TZ=UTC" but keeps "TZDIR=/x".
      if (std::strncmp(*entry, name.c_str(), n) == 0 && (*entry)[n] == '=') removed = true;
    }
    if (!removed) env_strings.push_back(*entry);
  }
  std::vector<char*> env;
  // These pointers lead into the strings themselves, so env_strings must not grow or change from
  // here until the spawn.
  for (std::string& s : env_strings) env.push_back(s.data());
  env.push_back(nullptr);
  std::vector<std::string> argv_strings = {program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.close_stdout)
    posix_spawn_file_actions_addclose(&actions, 1);
  else if (!options.stdout_file.empty())
    posix_spawn_file_actions_addopen(&actions, 1, options.stdout_file.c_str(), O_WRONLY, 0);
  else
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  // The copy made by dup2 stays open across exec, while the original pipe ends close there.
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  if (!options.directory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.directory.c_str());
  auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  int spawned =
      posix_spawn_when_allowed(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  // While this process held a write end, its own reads could never meet the end of the pipe.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (spawned != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    return run;
  }

  // Wait for the program itself, not for the pipes: a command it started may hold them open.
  auto deadline = start + std::chrono::duration<double>(options.timeout_seconds);
  int status = 0;
  for (;;) {
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    // The 20 ms limit keeps the exit and deadline checks running when the program is silent.
    poll(fds, 2, 20);
    drain(out_pipe[0], run.out);
    drain(err_pipe[0], run.err);
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      run.timed_out = true;
      kill(pid, SIGKILL);
      // SIGKILL cannot be caught, so this wait may block; a program killed by it leaves exit_code
      // at -1.
      waitpid(pid, &status, 0);
      break;
    }
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The program may have written between the last drain and its exit, and those bytes are still in
  // the pipe.
  drain(out_pipe[0], run.out);
  drain(err_pipe[0], run.err);
  close(out_pipe[0]);
  close(err_pipe[0]);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}
