// The processes a started command consists of: its shell, everything descended from it, and what
// was orphaned on the way. The program makes itself a child subreaper, so that an orphan of the
// tree becomes its child instead of init's; the tree is then every child of this process that
// was not there yet when the command started, and everything descended from those.
//
// Children are found through /proc/PID/task/TID/children, or by a scan of the ppid fields of
// /proc/*/stat where the kernel lacks those files. A tree has no size limit: listings grow their
// buffers, and the kill of a signal handler (a second Ctrl-C), which may not allocate, repeats
// rounds of a fixed buffer until a round finds nothing left alive.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Call before starting a command: makes this process a subreaper and remembers its children of
// the moment, which are no part of the command. SIGCHLD gets its default action back where it
// was ignored (a parent that ignored it and exec'd this program): the kernel would reap the
// tree's orphans itself, taking their exit statuses and CPU time along. SIGINT, SIGTERM, SIGHUP
// and SIGQUIT, where they still have their default action (the window without a worker), kill
// the tree before they end the program, until end_command_tree.
void begin_command_tree();

// After the command's tree is gone: listing gives nothing until the next begin, and the signals
// taken over have their default action again.
void end_command_tree();

// The members of the tree, in breadth-first order from this process's children: at most
// `capacity` process ids into `pids`, the count returned (0 when no command runs). Zombies not
// yet reaped are members. `use_children_files` false forces the /proc scan.
// Async-signal-safe.
int list_command_tree(pid_t* pids, int capacity, bool use_children_files = true);

// A member and the process whose children it was found among (this process for the tree's
// roots and its orphans).
struct TreeMember {
  pid_t pid = 0;
  pid_t parent = 0;
};

// The whole tree, however large, in the same order. Allocates: not for signal handlers.
void list_command_tree(std::vector<TreeMember>& members, bool use_children_files = true);

// Whether a child of this process is a member's root or an orphan of the tree, rather than one of
// the children it had before the command started.
bool is_command_tree_child(pid_t child);

// The threads of this process whose children files hold the tree's roots and orphans: the one
// that started the command and the main thread, which takes the orphans. Up to two, the count
// returned.
int command_tree_parent_threads(pid_t threads[2]);

// SIGKILL to every member, in rounds until one finds no member alive (or a few seconds have
// gone: a process stuck in the kernel), and no reaping. Async-signal-safe.
void kill_command_tree_now();

// Ends the whole tree from any thread: SIGTERM (and SIGCONT, so that a stopped process can act on
// it) to every member, SIGKILL after `grace_seconds` to those still there, and the members that
// are this process's children reaped, until nothing of the tree is left. A member that refuses
// the signals (EPERM: another user's) and is still there after the grace is left running; for
// each such one a line "sparkrec: cannot stop process PID (NAME): REASON" is returned.
std::vector<std::string> stop_command_tree(double grace_seconds);
