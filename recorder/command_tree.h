// The processes a started command consists of: its shell, everything descended from it, and what
// was orphaned on the way. The program makes itself a child subreaper, so that an orphan of the
// tree becomes its child instead of init's; the tree is then every child of this process that
// was not there yet when the command started, and everything descended from those.
//
// Children are found through /proc/PID/task/TID/children, or by a scan of the ppid fields of
// /proc/*/stat where the kernel lacks those files. Listing and killing use system calls and fixed
// buffers only, so that a signal handler (a second Ctrl-C) can kill the tree too.
#pragma once

#include <sys/types.h>

// The most processes one listing holds; a larger tree is listed up to this many.
constexpr int command_tree_capacity = 4096;

// Call before starting a command: makes this process a subreaper and remembers its children of
// the moment, which are no part of the command. SIGINT, SIGTERM, SIGHUP and SIGQUIT, where they
// still have their default action (the window without a worker), kill the tree before they end
// the program, until end_command_tree.
void begin_command_tree();

// After the command's tree is gone: listing gives nothing until the next begin, and the signals
// taken over have their default action again.
void end_command_tree();

// The members of the tree, in breadth-first order from this process's children: at most
// `capacity` process ids into `pids`, the count returned (0 when no command runs). Zombies not
// yet reaped are members. `use_children_files` false forces the /proc scan.
int list_command_tree(pid_t* pids, int capacity, bool use_children_files = true);

// SIGKILL to every member, and no waiting. Async-signal-safe.
void kill_command_tree_now();

// Ends the whole tree from any thread: SIGTERM (and SIGCONT, so that a stopped process can act on
// it) to every member, SIGKILL after `grace_seconds` to those still there, and the members that
// are this process's children reaped, until nothing of the tree is left.
void stop_command_tree(double grace_seconds);
