/*
 * Forks through clone3 with a one-entry set_tid list, so the new process gets the wanted pid, then
 * execs the program in it.
 */
#include "tests/support/pid_reuse.h"

#include <linux/sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

pid_t start_process_as(pid_t wanted, const std::vector<std::string>& argv) {
  // Everything the child needs is made before the clone: it only execs.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t tids[1] = {wanted};
  clone_args clone{};
  clone.exit_signal = SIGCHLD;
  clone.set_tid = reinterpret_cast<uintptr_t>(tids);
  clone.set_tid_size = 1;
  long pid = syscall(SYS_clone3, &clone, sizeof clone);
  if (pid == 0) {
    execv(args[0], args.data());
    // Reached only when execv fails; the caller already holds a valid pid and sees status 127.
    _exit(127);
  }
  return static_cast<pid_t>(pid);
}
